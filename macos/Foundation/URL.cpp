/*
 * Builds file URLs from paths, parses URL text, and derives new URLs from existing ones. A file
 * URL holds a decoded absolute path without a trailing slash, and whether it names a directory is
 * kept in a separate flag; other schemes keep the text after the colon as written and decode it
 * only when the path is asked for. The editing methods change a copy and hand back non-file URLs
 * unchanged. Most path work is purely on text, but making a file URL, resolving links and reading
 * the modification date consult the file system.
 */
#include "URL.h"
#include "Strings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace ns {

namespace {

// Falls back to "/" when the directory cannot be determined, so a relative path is then taken from
// the root.
std::string currentDirectory()
{
    std::string buf(PATH_MAX, '\0');
    if (!::getcwd(buf.data(), buf.size()))
        return "/";
    buf.resize(std::char_traits<char>::length(buf.c_str()));
    return buf;
}

// Collapses repeated slashes and drops a trailing one; keeps "/" for the root.
std::string tidy(std::string_view p)
{
    std::string out;
    out.reserve(p.size());
    for (char c : p) {
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out += c;
    }
    // Runs are already collapsed, so at most one slash goes. "." and ".." are left alone;
    // standardizePath handles those.
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out.empty() ? "/" : out;
}

// Follows symbolic links, so a link to a folder counts as one. A missing or unreachable path gives
// false.
bool isDirectoryOnDisk(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Decodes in a single pass, so "%2541" becomes "%41" and not "A". A "%" without two hexadecimal
// digits after it is kept literally.
std::string percentDecode(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hexDigitValue(s[i + 1]), lo = hexDigitValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

std::string percentEncodePath(std::string_view s)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes from 80 up give a valid index into digits. Each byte is escaped by
    // itself: "é" becomes "%C3%A9".
    for (unsigned char c : s) {
        // "%", "?" and "#" are not in the plain set; escaping them lets URL::string read the same
        // path back without decoding too much or cutting it short.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::string_view("/-._~!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0xF];
        }
    }
    return out;
}

// Works on the text alone, without looking at links: "/a/./b/../c" becomes "/a/c". The result
// always starts with "/" and has no trailing slash.
std::string standardizePath(const std::string& path)
{
    std::vector<std::string_view> parts;
    std::string_view p(path);
    std::size_t i = 0;
    while (i < p.size()) {
        while (i < p.size() && p[i] == '/')
            ++i;
        std::size_t j = p.find('/', i);
        if (j == std::string_view::npos)
            j = p.size();
        const std::string_view part = p.substr(i, j - i);
        i = j;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // A ".." at the root has nothing to remove and is dropped, so the path cannot climb
            // above "/".
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (auto part : parts) {
        out += '/';
        out += part;
    }
    return out.empty() ? "/" : out;
}

} // namespace

URL URL::fileURL(std::string_view path, std::optional<bool> isDirectory)
{
    URL u;
    u.scheme_ = "file";
    std::string full(path);
    if (full.empty() || full.front() != '/')
        full = currentDirectory() + "/" + full;
    // Must be read before tidy strips the slash.
    const bool trailingSlash = full.size() > 1 && full.back() == '/';
    u.path_ = tidy(full);
    // The caller's answer wins. Otherwise a trailing slash or the root decides, and then the disk;
    // a path that does not exist and has no trailing slash counts as not a directory.
    u.isDirectory_ = isDirectory.value_or(trailingSlash || u.path_ == "/" || isDirectoryOnDisk(u.path_));
    return u;
}

std::optional<URL> URL::string(std::string_view text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    // A scheme starts with a letter; digits, "+", "-" and "." may follow. A plain path such as
    // "/a:b" is therefore refused at its first character.
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok)
            return std::nullopt;
    }
    URL u;
    // Lower-cased so that "FILE:" is recognised by the comparison with "file" below.
    for (std::size_t i = 0; i < colon; ++i)
        u.scheme_ += static_cast<char>(text[i] >= 'A' && text[i] <= 'Z' ? text[i] - 'A' + 'a' : text[i]);
    std::string_view rest = text.substr(colon + 1);
    if (u.scheme_ != "file") {
        u.rest_ = std::string(rest);
        return u;
    }
    // file://host/path: only the local host (empty or "localhost") is a file we can reach.
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost")
            return std::nullopt;
        rest = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
    }
    // The query and fragment are cut before decoding, so an escaped "%3F" stays in the file name
    // as "?".
    const std::size_t end = rest.find_first_of("?#");
    const std::string decoded = percentDecode(rest.substr(0, end));
    if (decoded.empty() || decoded.front() != '/')
        return std::nullopt;
    u.isDirectory_ = decoded.back() == '/';
    u.path_ = tidy(decoded);
    return u;
}

std::string URL::path() const
{
    if (isFileURL() || isEmpty())
        return path_;
    // scheme://authority/path?query#fragment
    std::string_view r(rest_);
    if (r.substr(0, 2) == "//") {
        r.remove_prefix(2);
        const std::size_t slash = r.find('/');
        if (slash == std::string_view::npos)
            return {};
        r = r.substr(slash);
    }
    const std::string decoded = percentDecode(r.substr(0, r.find_first_of("?#")));
    return decoded.size() > 1 && decoded.back() == '/' ? decoded.substr(0, decoded.size() - 1) : decoded;
}

std::string URL::absoluteString() const
{
    if (isEmpty())
        return {};
    if (!isFileURL())
        return scheme_ + ":" + rest_;
    std::string s = "file://" + percentEncodePath(path_);
    // path_ holds no trailing slash, so the flag restores it and parsing the result recovers the
    // flag. The root already ends in one.
    if (isDirectory_ && path_ != "/")
        s += '/';
    return s;
}

std::string URL::lastPathComponent() const
{
    const std::string p = path();
    if (p == "/" || p.empty())
        return p;
    // Without any slash rfind gives npos, and adding 1 wraps to 0, so the whole string is
    // returned.
    return p.substr(p.rfind('/') + 1);
}

std::string URL::pathExtension() const
{
    const std::string last = lastPathComponent();
    const std::size_t dot = last.rfind('.');
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string::npos || dot == 0 || dot + 1 == last.size())
        return {};
    return last.substr(dot + 1);
}

std::vector<std::string> URL::pathComponents() const
{
    std::vector<std::string> out;
    const std::string p = path();
    if (p.empty())
        return out;
    // The root is a component of its own: "/a/b" gives "/", "a" and "b".
    if (p.front() == '/')
        out.emplace_back("/");
    std::size_t i = 0;
    while (i < p.size()) {
        while (i < p.size() && p[i] == '/')
            ++i;
        // Turns npos into the end of the string for the last component.
        const std::size_t j = std::min(p.find('/', i), p.size());
        if (j > i)
            out.push_back(p.substr(i, j - i));
        i = j;
    }
    return out;
}

URL URL::appendingPathComponent(std::string_view component, bool isDirectory) const
{
    if (!isFileURL())
        return *this;
    URL u = *this;
    const bool trailing = !component.empty() && component.back() == '/';
    // The component may hold several names or extra slashes, which tidy collapses. A ".." stays in
    // the path until standardized() is called.
    u.path_ = tidy((path_ == "/" ? std::string() : path_) + "/" + std::string(component));
    u.isDirectory_ = isDirectory || trailing;
    // An empty component leaves the path as it was, so the existing flag must survive.
    if (component.empty())
        u.isDirectory_ = isDirectory_ || isDirectory;
    return u;
}

URL URL::appendingPathExtension(std::string_view extension) const
{
    if (!isFileURL() || path_ == "/" || extension.empty())
        return *this;
    URL u = *this;
    // The extension is added as given and the directory flag is kept.
    u.path_ += ".";
    u.path_ += extension;
    return u;
}

URL URL::deletingLastPathComponent() const
{
    // The parent of the root is the root, so a loop that walks upwards must stop at "/" itself.
    if (!isFileURL() || path_ == "/")
        return *this;
    URL u = *this;
    const std::size_t slash = path_.rfind('/');
    // For "/a" the only slash is at 0, and cutting there would leave an empty path.
    u.path_ = slash == 0 ? "/" : path_.substr(0, slash);
    u.isDirectory_ = true;
    return u;
}

URL URL::deletingPathExtension() const
{
    const std::string ext = pathExtension();
    if (!isFileURL() || ext.empty())
        return *this;
    URL u = *this;
    // The extension is the end of path_, so its length plus the dot comes off: "/a/b.txt" has 8
    // characters, and 8 - 3 - 1 leaves "/a/b".
    u.path_.resize(u.path_.size() - ext.size() - 1);
    return u;
}

URL URL::standardized() const
{
    if (!isFileURL())
        return *this;
    URL u = *this;
    u.path_ = standardizePath(path_);
    return u;
}

URL URL::resolvingSymlinksInPath() const
{
    if (!isFileURL())
        return *this;
    // Resolve the longest prefix that exists; keep the rest as written.
    std::string head = standardizePath(path_);
    std::string tail;
    // Each failed realpath moves the last component from head to tail. If only "/tmp" resolves, to
    // "/private/tmp", then "/tmp/x/y" ends with the tail "/x/y" and gives "/private/tmp/x/y". Head
    // shrinks every round, so the loop ends at "/" at the latest.
    for (;;) {
        char* real = ::realpath(head.c_str(), nullptr);
        if (real) {
            std::string resolved(real);
            // realpath allocated the buffer, so it is freed once copied.
            std::free(real);
            URL u = *this;
            // Standardized again because a head that resolves to "/" would put two slashes before
            // the tail.
            u.path_ = standardizePath(resolved + tail);
            return u;
        }
        if (head == "/")
            break;
        const std::size_t slash = head.rfind('/');
        tail = head.substr(slash) + tail;
        head = slash == 0 ? "/" : head.substr(0, slash);
    }
    return standardized();
}

std::optional<Date> URL::contentModificationDate() const
{
    if (!isFileURL())
        return std::nullopt;
    // stat follows links, so the date is that of the target; any failure gives no date.
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0)
        return std::nullopt;
    return Date::fromUnix(static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9);
}

} // namespace ns
