#include "Updater/Extractor.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <map>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include <archive.h>
#include <archive_entry.h>

#include "Foundation/Bundle.h"
#include "Updater/Feed.h"
#include "Updater/UpdaterError.h"

namespace upd::Extractor {

namespace {

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;

ns::Error refuse(const std::string& why)
{
    return makeError(ErrorCode::archive, "The update archive was refused: " + why + ".");
}

// libarchive's text for the last failure; it has none for some failures (a damaged zip's
// central directory, a truncated stream behind a filter), and a null must never reach a string.
std::string reason(archive* a)
{
    const char* text = archive_error_string(a);
    if (text && *text)
        return text;
    const int code = archive_errno(a);
    return code > 0 ? std::strerror(code) : "no further detail";
}

// A name too long to read in a message: its start, marked as cut.
std::string shortened(const std::string& name)
{
    constexpr std::size_t shown = 120;
    return name.size() <= shown ? name : name.substr(0, shown) + "...";
}

std::vector<std::string> components(const std::string& path)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        if (slash > start)
            out.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return out;
}

// The entry's path without "./" parts, or none when it is absolute or climbs with "..".
std::optional<std::string> inside(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return std::nullopt;
    std::string out;
    for (const auto& part : components(path)) {
        if (part == "..")
            return std::nullopt;
        if (part == ".")
            continue;
        out += (out.empty() ? "" : "/") + part;
    }
    if (out.empty())
        return std::nullopt;
    return out;
}

// The links unpacked so far, by their path inside the staging folder. A link's target is
// resolved through the links it passes, as the file system will: `a2 -> a1/..` is read as
// text as "Contents", but with `a1 -> ..` it is the folder that holds the bundle.
class Links {
public:
    // No entry lies deeper or on a longer path than these, so no link can be looked up there.
    Links(std::size_t maxDepth, std::size_t maxPathBytes) : maxDepth_(maxDepth), maxPathBytes_(maxPathBytes) {}

    // Whether a link at `path` to `target` stays inside the bundle it lies in (the first
    // part of its path), or inside the staging folder when it lies at the top. A climb above
    // that folder is refused even when the path comes back down: the bundle is moved when it
    // is installed, and what lies around it then is not what lies around it here. The walk is
    // bounded by the step and hop limits whatever the archive holds, and keeps the path it is
    // at as it goes, so each step costs one look-up.
    bool staysInside(const std::string& path, const std::string& target) const
    {
        Walk at;
        auto parts = components(path);
        parts.pop_back();
        for (auto& p : parts)
            at.push(std::move(p));
        const std::size_t floor = at.depth() == 0 ? 0 : 1;
        std::vector<std::string> pending;  // what is left to walk, last part first
        if (!queue(pending, target))
            return false;
        int hops = 0, steps = 0;
        while (!pending.empty()) {
            if (++steps > maxSteps)
                return false;
            std::string part = std::move(pending.back());
            pending.pop_back();
            if (part == ".")
                continue;
            if (part == "..") {
                if (at.depth() <= floor)
                    return false;
                at.pop();
                continue;
            }
            at.push(std::move(part));
            if (at.text().size() > maxTarget)
                return false;
            if (at.depth() > maxDepth_ || at.text().size() > maxPathBytes_)
                continue;
            if (const auto link = targets_.find(at.text()); link != targets_.end()) {
                // A link resolves against the folder that holds it; too many hops is a loop.
                if (++hops > maxHops)
                    return false;
                at.pop();
                if (!queue(pending, link->second))
                    return false;
            }
        }
        return true;
    }

    void add(const std::string& path, const std::string& target) { targets_[path] = target; }

    // The link unpacked so far that lies on the way to `path` (one of the folders holding it),
    // or at `path` itself, if any: writing there would write wherever that link leads.
    std::optional<std::string> onTheWay(const std::string& path) const
    {
        if (targets_.empty())
            return std::nullopt;
        for (auto slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            if (const auto link = targets_.find(std::string_view(path).substr(0, slash)); link != targets_.end())
                return link->first;
        if (targets_.count(path))
            return path;
        return std::nullopt;
    }

    // Every link checked again against all the others: a link unpacked later can change where
    // an earlier one leads. The path of the first that leaves, or none.
    std::optional<std::string> firstEscape() const
    {
        for (const auto& [path, target] : targets_)
            if (!staysInside(path, target))
                return path;
        return std::nullopt;
    }

private:
    // The Linux limits: 40 links on one path, paths and targets of at most PATH_MAX bytes.
    static constexpr int maxHops = 40;
    static constexpr int maxSteps = 4096;
    static constexpr std::size_t maxTarget = 4096;

    // A path being walked, kept joined: a step in or out changes only its end.
    class Walk {
    public:
        void push(std::string part)
        {
            ends_.push_back(text_.size());
            if (!text_.empty())
                text_ += '/';
            text_ += part;
        }
        void pop()
        {
            text_.resize(ends_.back());
            ends_.pop_back();
        }
        std::size_t depth() const { return ends_.size(); }
        const std::string& text() const { return text_; }

    private:
        std::string text_;
        std::vector<std::size_t> ends_;  // the text's length before each part
    };

    static bool queue(std::vector<std::string>& pending, const std::string& target)
    {
        if (target.empty() || target[0] == '/' || target.size() > maxTarget)
            return false;
        auto parts = components(target);
        pending.insert(pending.end(), std::make_move_iterator(parts.rbegin()), std::make_move_iterator(parts.rend()));
        return true;
    }

    std::size_t maxDepth_, maxPathBytes_;
    std::map<std::string, std::string, std::less<>> targets_;
};

std::string kindName(mode_t type)
{
    switch (type) {
    case AE_IFCHR: return "a character device";
    case AE_IFBLK: return "a block device";
    case AE_IFIFO: return "a FIFO";
    case AE_IFSOCK: return "a socket";
    default: return "an entry of unknown type";
    }
}

} // namespace

std::optional<ns::Error> extract(const std::string& archivePath, const std::string& staging, const Limits& limits,
                                 const std::function<void(double)>& progress)
{
    struct stat st {};
    if (::stat(archivePath.c_str(), &st) != 0)
        return refuse("it cannot be read");
    const double total = st.st_size > 0 ? static_cast<double>(st.st_size) : 1.0;

    Reader in(archive_read_new(), archive_read_free);
    archive_read_support_format_tar(in.get());
    archive_read_support_format_zip(in.get());
    archive_read_support_filter_gzip(in.get());
    archive_read_support_filter_xz(in.get());
    if (archive_read_open_filename(in.get(), archivePath.c_str(), 1 << 16) != ARCHIVE_OK)
        return refuse("it is not an archive we read (" + reason(in.get()) + ")");

    Writer out(archive_write_disk_new(), archive_write_free);
    // Our own checks come first; these are libarchive's second line. Owners, ACLs, extended
    // attributes and file flags are never restored, set-id bits are dropped.
    // Writing through a link is refused by our own check, against the links this archive made
    // (the staging folder starts empty): libarchive's would look at every folder on the way of
    // every entry on disk, which grows with the square of a tree's depth.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                  ARCHIVE_EXTRACT_NO_OVERWRITE);

    std::uint64_t entries = 0, bytes = 0;
    Links links(limits.maxDepth, limits.maxPathBytes);
    double reported = -1;
    auto report = [&](double f) {
        if (progress && (f >= reported + 0.01 || (f >= 1.0 && reported < 1.0))) {
            reported = f;
            progress(f);
        }
    };
    archive_entry* entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(in.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK)
            return refuse("it is damaged (" + reason(in.get()) + ")");
        if (++entries > limits.maxEntries)
            return refuse("it holds more than " + std::to_string(limits.maxEntries) + " entries");
        const char* rawName = archive_entry_pathname(entry);
        const std::string name = rawName ? rawName : "";
        const auto relative = inside(name);
        if (!relative)
            return refuse("the entry \"" + name + "\" lies outside the archive's folder");
        // Before anything is written for it: writing checks every folder on the way.
        if (relative->size() > limits.maxPathBytes)
            return refuse("the entry \"" + shortened(name) + "\" has a path longer than " +
                          std::to_string(limits.maxPathBytes) + " bytes");
        if (static_cast<std::size_t>(std::count(relative->begin(), relative->end(), '/')) + 1 > limits.maxDepth)
            return refuse("the entry \"" + shortened(name) + "\" lies more than " + std::to_string(limits.maxDepth) +
                          " folders deep");
        if (const auto link = links.onTheWay(*relative))
            return refuse("the entry \"" + shortened(name) + "\" cannot be written (it lies behind the link \"" +
                          shortened(*link) + "\")");
        if (archive_entry_hardlink(entry))
            return refuse("the entry \"" + name + "\" is a hard link");
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (!target || !links.staysInside(*relative, target))
                return refuse("the link \"" + name + "\" points outside its bundle");
            links.add(*relative, target);
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return refuse("the entry \"" + name + "\" is " + kindName(type));
        }
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0) {
            const auto size = static_cast<std::uint64_t>(archive_entry_size(entry));
            if (size > limits.maxBytes || bytes + size > limits.maxBytes)
                return refuse("it unpacks to more than " + std::to_string(limits.maxBytes) + " bytes");
        }
        archive_entry_set_pathname(entry, (staging + "/" + *relative).c_str());
        if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
            return refuse("the entry \"" + name + "\" cannot be written (" + reason(out.get()) + ")");
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        int d;
        while ((d = archive_read_data_block(in.get(), &block, &size, &offset)) == ARCHIVE_OK) {
            // Counted as written, whatever the header announced.
            bytes += size;
            if (bytes > limits.maxBytes)
                return refuse("it unpacks to more than " + std::to_string(limits.maxBytes) + " bytes");
            if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK)
                return refuse("the entry \"" + name + "\" cannot be written (" + reason(out.get()) + ")");
        }
        if (d != ARCHIVE_EOF)
            return refuse("it is damaged (" + reason(in.get()) + ")");
        if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
            return refuse("the entry \"" + name + "\" cannot be written (" + reason(out.get()) + ")");
        report(static_cast<double>(archive_filter_bytes(in.get(), -1)) / total);
    }
    if (const auto escape = links.firstEscape())
        return refuse("the link \"" + *escape + "\" points outside its bundle");
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        return refuse("it cannot be finished (" + reason(out.get()) + ")");
    report(1.0);
    return std::nullopt;
}

std::variant<std::string, ns::Error> findBundle(const std::string& staging, const std::string& identifier,
                                                const std::string& installedBuild, const std::string& offeredBuild)
{
    auto wrong = [](const std::string& why) { return makeError(ErrorCode::bundle, "The update was refused: " + why + "."); };
    auto closeDir = [](DIR* d) { closedir(d); };
    std::unique_ptr<DIR, decltype(closeDir)> dir(opendir(staging.c_str()), closeDir);
    if (!dir)
        return wrong("its folder cannot be read");
    std::vector<std::string> bundles;
    while (const dirent* e = readdir(dir.get())) {
        const std::string name = e->d_name;
        struct stat st {};
        if (name.size() > 4 && name.ends_with(".app") && ::lstat((staging + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            bundles.push_back(staging + "/" + name);
    }
    if (bundles.size() != 1)
        return wrong(bundles.empty() ? "the archive holds no application bundle"
                                     : "the archive holds " + std::to_string(bundles.size()) + " application bundles");
    const auto bundle = ns::Bundle::make(ns::URL::fileURL(bundles[0], true));
    const auto id = bundle ? bundle->bundleIdentifier() : std::nullopt;
    if (!id || *id != identifier)
        return wrong("the bundle is not this product's (" + id.value_or("no identifier") + ")");
    const auto build = bundle->objectForInfoDictionaryKey("CFBundleVersion");
    const std::string* text = build ? build->stringValue() : nullptr;
    if (!text || Feed::compareVersions(*text, installedBuild) <= 0)
        return wrong("its build " + (text ? *text : std::string("(none)")) + " is not newer than the installed " + installedBuild);
    // The signature covers the archive, not the feed: without this any older signed archive
    // could be offered again under a higher version.
    if (Feed::compareVersions(*text, offeredBuild) != 0)
        return wrong("its build " + *text + " is not the offered " + offeredBuild);
    return bundles[0];
}

} // namespace upd::Extractor
