// GCC 12, with the sanitizers' instrumentation, warns that the regex compiler moves a state
// whose std::function may be uninitialised; the state is built whole before it is moved. The
// warning comes from the standard library's own templates, instantiated here.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "Profile.h"

#include <climits>
#include <cstdlib>
#include <optional>
#include <sstream>

namespace sandbox {

namespace {

// One parsed expression: a list, a symbol, a string or a regex literal (#"...").
struct Node {
    // A list fills items and the other kinds fill text: a string with its escapes undone, a regex
    // as written. A symbol made up only of digits becomes a number.
    enum class Kind { list, symbol, string, regex, number } kind = Kind::list;
    std::string text;
    std::vector<Node> items;
};

// A recursive-descent reader with one cursor, i_, that only moves forward. An error comes back as
// the std::string of the variant and ends the reading, so the caller gets either the whole list of
// expressions or one message.
class Reader {
public:
    explicit Reader(const std::string& text) : s_(text) {}

    std::variant<std::vector<Node>, std::string> all() {
        std::vector<Node> out;
        for (;;) {
            skip();
            if (i_ >= s_.size()) return out;
            auto node = one();
            if (auto* e = std::get_if<std::string>(&node)) return *e;
            out.push_back(std::get<Node>(std::move(node)));
        }
    }

private:
    void skip() {
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == ';') {
                while (i_ < s_.size() && s_[i_] != '\n') ++i_;
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++i_;
            } else {
                return;
            }
        }
    }

    std::variant<Node, std::string> one() {
        skip();
        if (i_ >= s_.size()) return std::string("the profile ends inside an expression");
        const char c = s_[i_];
        if (c == '(') {
            ++i_;
            Node list;
            for (;;) {
                skip();
                if (i_ >= s_.size()) return std::string("the profile ends inside an expression");
                if (s_[i_] == ')') {
                    ++i_;
                    return list;
                }
                auto item = one();
                if (auto* e = std::get_if<std::string>(&item)) return *e;
                list.items.push_back(std::get<Node>(std::move(item)));
            }
        }
        if (c == ')') return std::string("unexpected ')' at offset " + std::to_string(i_));
        if (c == '"') {
            ++i_;
            Node n{Node::Kind::string, {}, {}};
            while (i_ < s_.size() && s_[i_] != '"') {
                // The backslash is dropped and the character after it kept, so \" gives a quote
                // that does not end the string, and \n gives the letter n.
                if (s_[i_] == '\\' && i_ + 1 < s_.size()) ++i_;
                n.text += s_[i_++];
            }
            if (i_ >= s_.size()) return std::string("a string is not closed");
            ++i_;
            return n;
        }
        if (c == '#' && i_ + 1 < s_.size() && s_[i_ + 1] == '"') {
            // Regex literals keep their backslashes: they belong to the pattern.
            i_ += 2;
            Node n{Node::Kind::regex, {}, {}};
            while (i_ < s_.size() && s_[i_] != '"') n.text += s_[i_++];
            if (i_ >= s_.size()) return std::string("a regular expression is not closed");
            ++i_;
            return n;
        }
        Node n{Node::Kind::symbol, {}, {}};
        // The stop characters were ruled out above, so at least one character is taken here and
        // all() cannot loop in place. A '#' without a quote after it is read as part of a symbol.
        while (i_ < s_.size() && s_[i_] != '(' && s_[i_] != ')' && s_[i_] != ' ' && s_[i_] != '\t' &&
               s_[i_] != '\n' && s_[i_] != '\r' && s_[i_] != ';')
            n.text += s_[i_++];
        bool digits = !n.text.empty();
        for (char d : n.text) digits = digits && d >= '0' && d <= '9';
        if (digits) n.kind = Node::Kind::number;
        return n;
    }

    const std::string& s_;
    std::size_t i_ = 0;
};

bool isCall(const Node& n, const char* head) {
    // Only the head is looked at. Callers check items.size() themselves, counting the head, so
    // (subpath "/x") has size 2.
    return n.kind == Node::Kind::list && !n.items.empty() && n.items[0].kind == Node::Kind::symbol &&
           n.items[0].text == head;
}

std::string describe(const Node& n) {
    if (n.kind != Node::Kind::list) return n.text;
    std::string out = "(";
    for (std::size_t i = 0; i < n.items.size(); ++i) out += (i ? " " : "") + describe(n.items[i]);
    return out + ")";
}

// Applies parsed rules to a Profile in the order of the text. That order matters: accessFor lets
// later file rules win, and the networking and opening flags keep the value of the last rule that
// set them. An instance serves one profile, since sawVersion_ is never reset.
class Builder {
public:
    Builder(const std::map<std::string, std::string>& parameters, const Roots& roots)
        : parameters_(parameters), roots_(roots) {}

    // Returns an error text, or nullopt when the rule was taken in. After an error p may hold part
    // of the rule, so the caller has to drop it, as read() does.
    std::optional<std::string> rule(const Node& n, Profile& p) {
        if (n.kind != Node::Kind::list || n.items.empty() || n.items[0].kind != Node::Kind::symbol)
            return "not a rule: " + describe(n);
        const std::string& head = n.items[0].text;
        if (head == "version") {
            if (n.items.size() != 2 || n.items[1].text != "1") return std::string("only version 1 profiles are read");
            sawVersion_ = true;
            return std::nullopt;
        }
        if (head != "allow" && head != "deny") return "unsupported rule: " + head;
        if (!sawVersion_) return std::string("the profile does not start with (version 1)");
        const auto effect = head == "allow" ? Profile::Effect::allow : Profile::Effect::deny;
        std::vector<std::string> operations;
        std::vector<const Node*> filters;
        // The filters are shared by all operations of the rule, so one that suits the file part
        // can still be refused by another: (deny file-write* network* (subpath "/x")) fails
        // because the network part does not know subpath.
        for (std::size_t i = 1; i < n.items.size(); ++i) {
            const Node& item = n.items[i];
            if (item.kind == Node::Kind::symbol) operations.push_back(item.text);
            else if (item.kind == Node::Kind::list) filters.push_back(&item);
            else return "unexpected " + describe(item) + " in " + describe(n);
        }
        if (operations.empty()) return "a rule without an operation: " + describe(n);
        std::uint64_t fileAccess = 0;
        bool file = false, network = false, services = false, opening = false;
        for (const auto& op : operations) {
            if (op == "default") {
                if (!filters.empty()) return std::string("default takes no filter");
                // A default filter means everywhere, so this rule is the base that later ones
                // carve from. Only the allowing form gets past the check below; it clears all
                // three flags, lifting earlier refusals.
                p.fileRules.push_back({effect, access::all, {Profile::FileFilter{}}});
                p.refusesIPNetworking = p.refusesUnixSockets = p.refusesOpening = effect == Profile::Effect::deny;
                if (effect == Profile::Effect::deny)
                    return std::string("a profile that denies by default is not supported");
                continue;
            }
            if (op == "file*") { fileAccess |= access::all; file = true; }
            else if (op == "file-read*" || op == "file-read-data") { fileAccess |= access::read; file = true; }
            else if (op == "file-write*" || op == "file-write-data") { fileAccess |= access::write; file = true; }
            else if (op == "file-read-metadata") { fileAccess |= access::metadata; file = true; }
            else if (op == "network*" || op == "network-outbound" || op == "network-inbound" || op == "network-bind")
                network = true;
            else if (op == "mach-lookup") services = true;
            else if (op == "lsopen") opening = true;
            else return "unsupported operation: " + op;
        }
        if (file) {
            Profile::FileRule r{effect, fileAccess, {}};
            // No filter written means everywhere, and that needs an explicit entry: accessFor
            // takes a rule with an empty filter list as matching nothing.
            if (filters.empty()) r.filters.push_back({});
            for (const Node* f : filters) {
                if (auto e = fileFilter(*f, r.filters)) return e;
            }
            p.fileRules.push_back(std::move(r));
        }
        if (network) {
            // Without filters both kinds of socket are covered. With them only the named kinds
            // change: (deny network* (remote ip)) sets refusesIPNetworking and leaves
            // refusesUnixSockets as it was.
            bool ip = filters.empty(), unix = filters.empty();
            for (const Node* f : filters) {
                const bool end = (isCall(*f, "remote") || isCall(*f, "local")) && f->items.size() >= 2;
                if (end && f->items[1].text == "ip" && f->items.size() == 2) {
                    ip = true;
                } else if (end && f->items[1].text == "unix-socket" && f->items.size() == 2) {
                    unix = true;
                } else if (isCall(*f, "remote") && f->items.size() == 3 && f->items[1].text == "unix-socket" &&
                           effect == Profile::Effect::allow) {
                    // This form leaves both flags alone. After (deny network*), allowing (remote
                    // unix-socket (path-literal "/run/x")) keeps refusesUnixSockets true and
                    // records the resolved path as an exception.
                    if (auto e = socketFilter(f->items[2], p.reachableSockets)) return e;
                } else {
                    return "unsupported network filter: " + describe(*f);
                }
            }
            const bool deny = effect == Profile::Effect::deny;
            if (ip) p.refusesIPNetworking = deny;
            if (unix) p.refusesUnixSockets = deny;
        }
        if (services) {
            if (effect == Profile::Effect::allow) {
                // Nothing is looked up here; an allowance changes nothing that is recorded.
            } else {
                // A denial without a filter is recorded as a pattern that matches any name. The
                // regex: prefix is what tells patterns from plain names in the list.
                if (filters.empty()) p.deniedServices.push_back("regex:.*");
                for (const Node* f : filters) {
                    if (isCall(*f, "global-name") && f->items.size() == 2) {
                        auto v = value(f->items[1]);
                        if (auto* e = std::get_if<std::string>(&v)) return *e;
                        p.deniedServices.push_back(std::get<std::pair<std::string, bool>>(v).first);
                    } else if (isCall(*f, "global-name-regex") && f->items.size() == 2 &&
                               f->items[1].kind == Node::Kind::regex) {
                        p.deniedServices.push_back("regex:" + f->items[1].text);
                    } else {
                        return "unsupported service filter: " + describe(*f);
                    }
                }
            }
        }
        if (opening) {
            if (!filters.empty()) return std::string("lsopen takes no filter here");
            p.refusesOpening = effect == Profile::Effect::deny;
        }
        return std::nullopt;
    }

private:
    // A text value: the string and whether it came from a regex literal.
    std::variant<std::pair<std::string, bool>, std::string> value(const Node& n) {
        // Success is a pair and failure a plain string, so that the two alternatives differ in
        // type and get_if can tell an error from a text.
        if (n.kind == Node::Kind::string) return std::pair{n.text, false};
        if (n.kind == Node::Kind::regex) return std::pair{n.text, true};
        if (isCall(n, "param") && n.items.size() == 2 && n.items[1].kind == Node::Kind::string) {
            auto it = parameters_.find(n.items[1].text);
            // A missing parameter is an error and not an empty text: otherwise (string-append
            // (param "HOME") "/Library") would become /Library, a different folder.
            if (it == parameters_.end()) return "no value for the parameter " + n.items[1].text;
            return std::pair{it->second, false};
        }
        if (isCall(n, "string-append")) {
            std::string out;
            for (std::size_t i = 1; i < n.items.size(); ++i) {
                auto v = value(n.items[i]);
                if (auto* e = std::get_if<std::string>(&v)) return *e;
                out += std::get<std::pair<std::string, bool>>(v).first;
            }
            return std::pair{out, false};
        }
        return "unsupported value: " + describe(n);
    }

    std::optional<std::string> fileFilter(const Node& f, std::vector<Profile::FileFilter>& out) {
        if (isCall(f, "subpath") && f.items.size() == 2) {
            auto v = value(f.items[1]);
            if (auto* e = std::get_if<std::string>(&v)) return *e;
            const std::string path = std::get<std::pair<std::string, bool>>(v).first;
            // Tested before resolvedPath, which starts every path at the root and would turn a
            // relative tmp/x into /tmp/x.
            if (path.empty() || path[0] != '/') return "a subpath must be absolute: " + path;
            // One written folder can become several filters, or none when its root has no folders
            // here; a rule left without filters then matches nothing.
            for (const auto& mapped : mapRoots(path))
                out.push_back({Profile::FileFilter::Kind::subpath, resolvedPath(mapped), nullptr});
            return std::nullopt;
        }
        if (isCall(f, "regex") && f.items.size() == 2 && f.items[1].kind == Node::Kind::regex) {
            // The pattern is compiled once and shared by pointer with copies of the filter and
            // with the list patterns() returns. The constructor throws on a bad pattern, which
            // becomes an error text like the others.
            try {
                auto re = std::make_shared<const std::regex>(f.items[1].text, std::regex::extended);
                out.push_back({Profile::FileFilter::Kind::regex, f.items[1].text, std::move(re)});
            } catch (const std::regex_error&) {
                return "a regular expression that cannot be read: " + f.items[1].text;
            }
            return std::nullopt;
        }
        return "unsupported file filter: " + describe(f);
    }

    // A socket the profile lets the process reach: its file, or a folder of them.
    std::optional<std::string> socketFilter(const Node& f, std::vector<std::string>& out) {
        if ((isCall(f, "path-literal") || isCall(f, "subpath")) && f.items.size() == 2) {
            auto v = value(f.items[1]);
            if (auto* e = std::get_if<std::string>(&v)) return *e;
            const std::string path = std::get<std::pair<std::string, bool>>(v).first;
            if (path.empty() || path[0] != '/') return "a socket path must be absolute: " + path;
            out.push_back(resolvedPath(path));
            return std::nullopt;
        }
        return "unsupported socket filter: " + describe(f);
    }

    // The platform's fixed roots stand for the folders that play their part here.
    std::vector<std::string> mapRoots(const std::string& path) const {
        const auto under = [&](const std::string& root) {
            // The slash is part of the comparison, so /VolumesOld is not under /Volumes.
            return path == root || path.compare(0, root.size() + 1, root + "/") == 0;
        };
        for (const auto& [root, targets] : {std::pair{std::string("/Volumes"), &roots_.volumes},
                                            std::pair{std::string("/Applications"), &roots_.applications}}) {
            if (!under(root)) continue;
            std::vector<std::string> out;
            // With the default roots /Volumes/Disk gives /media/Disk, /mnt/Disk and
            // /run/media/Disk. For /Volumes itself the rest is empty and the bare folders are
            // given.
            for (const auto& t : *targets) out.push_back(t + path.substr(root.size()));
            return out;
        }
        return {path};
    }

    const std::map<std::string, std::string>& parameters_;
    const Roots& roots_;
    bool sawVersion_ = false;
};

// Compares text alone, so both paths must already be clean and resolved. The character after the
// prefix has to be a slash: /a/bc is not beneath /a/b. The root needs its own case, because in
// /etc the prefix / is followed by an e.
bool beneath(const std::string& path, const std::string& folder) {
    if (folder == "/") return !path.empty() && path[0] == '/';
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

std::vector<std::string> splitColons(const char* text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ':'))
        if (!part.empty()) out.push_back(part);
    return out;
}

} // namespace

Roots Roots::fromEnvironment() {
    Roots r;
    const char* v = std::getenv("SANDBOX_VOLUMES");
    // A variable that is set replaces the default list whole. Set but empty, it gives no folders,
    // and subpaths under that root then add no filter.
    r.volumes = v ? splitColons(v) : std::vector<std::string>{"/media", "/mnt", "/run/media"};
    const char* a = std::getenv("SANDBOX_APPLICATIONS");
    r.applications = a ? splitColons(a) : std::vector<std::string>{"/Applications", "/opt"};
    return r;
}

std::string resolvedPath(const std::string& path) {
    // Lexically clean first, then resolve the longest prefix that exists.
    std::vector<std::string> parts;
    std::stringstream in(path);
    std::string part;
    while (std::getline(in, part, '/')) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    // Tries prefixes from the whole path down to the root; keep-- lowers the value after testing
    // it, so the body sees parts.size() first and 0 last. If /var links to /private/var and holds
    // no x, /var/x/y fails with three parts and with two, resolves with one and becomes
    // /private/var/x/y. Keeping the missing rest lets a rule name a folder that does not exist
    // yet.
    for (std::size_t keep = parts.size() + 1; keep-- > 0;) {
        std::string prefix;
        for (std::size_t i = 0; i < keep; ++i) prefix += "/" + parts[i];
        if (prefix.empty()) prefix = "/";
        char real[PATH_MAX];
        if (!::realpath(prefix.c_str(), real)) continue;
        std::string out = real;
        for (std::size_t i = keep; i < parts.size(); ++i) out += (out == "/" ? "" : "/") + parts[i];
        return out;
    }
    return "/";
}

std::uint64_t Profile::accessFor(const std::string& path) const {
    // A path that no rule matches keeps 0. As an example, allowing default gives 0xffff; denying
    // file-write* on /home leaves 0xd there (execute, readFile, readDir); a later allowance of
    // file-write* on /home/w brings that folder back to 0xffff.
    std::uint64_t a = 0;
    for (const auto& r : fileRules) {
        bool hit = false;
        for (const auto& f : r.filters) {
            switch (f.kind) {
            case FileFilter::Kind::everywhere: hit = true; break;
            case FileFilter::Kind::subpath: hit = beneath(path, f.text); break;
            // This is a search and not a full match, so a pattern without ^ can match anywhere in
            // the path.
            case FileFilter::Kind::regex: hit = std::regex_search(path, *f.pattern); break;
            }
            if (hit) break;
        }
        if (!hit) continue;
        a = r.effect == Effect::allow ? (a | r.access) : (a & ~r.access);
    }
    return a;
}

// One denial that touches a write bit is enough, even when a later rule gives the bit back.
bool Profile::limitsWriting() const {
    for (const auto& r : fileRules)
        if (r.effect == Effect::deny && (r.access & access::write) != 0) return true;
    return false;
}

// Looks at readFile alone, so denying file-read-metadata, which is only readDir, does not count as
// limiting reading.
bool Profile::limitsReading() const {
    for (const auto& r : fileRules)
        if (r.effect == Effect::deny && (r.access & access::readFile) != 0) return true;
    return false;
}

// Allowing and denying rules both count, in rule order and with repeats.
std::vector<std::string> Profile::subpaths() const {
    std::vector<std::string> out;
    for (const auto& r : fileRules)
        for (const auto& f : r.filters)
            if (f.kind == FileFilter::Kind::subpath) out.push_back(f.text);
    return out;
}

std::vector<std::shared_ptr<const std::regex>> Profile::patterns() const {
    std::vector<std::shared_ptr<const std::regex>> out;
    for (const auto& r : fileRules)
        for (const auto& f : r.filters)
            if (f.kind == FileFilter::Kind::regex) out.push_back(f.pattern);
    return out;
}

std::variant<Profile, std::string> Profile::read(const std::string& text,
                                                 const std::map<std::string, std::string>& parameters,
                                                 const Roots& roots) {
    // The whole text is parsed before a rule is applied, so a syntax error at the end is reported
    // ahead of an unsupported rule at the start.
    auto nodes = Reader(text).all();
    if (auto* e = std::get_if<std::string>(&nodes)) return *e;
    Profile p;
    Builder b(parameters, roots);
    for (const auto& n : std::get<std::vector<Node>>(nodes))
        if (auto e = b.rule(n, p)) return *e;
    // Only file rules count here: a profile with nothing but network rules is refused too. An
    // (allow default) is enough, as it adds one.
    if (p.fileRules.empty()) return std::string("the profile has no rules");
    return p;
}

} // namespace sandbox
