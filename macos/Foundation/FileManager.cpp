/*
 * Does file work through direct POSIX calls and hands failures back as POSIX-domain errors built
 * from errno, so a caller gets a Result instead of an exception. Small helpers at the top carry
 * the shared loops: writing a whole buffer, reading up to a limit, and removing a tree.
 * FileManager's methods turn a URL into a path and call these or the system directly, keeping no
 * state between calls. FileHandle keeps one descriptor open, so successive reads go on from where
 * the last ended. The one piece of shared state is the replaceable provider of the temporary
 * directory, guarded by a lock.
 */
#include "FileManager.h"
#include "FileHandle.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace ns {

namespace {

std::mutex& tempLock()
{
    static std::mutex m;
    return m;
}

std::function<std::string()>& tempProvider()
{
    static std::function<std::string()> p;  // guarded by tempLock()
    return p;
}

// Call this straight after the failing call, before another can change errno. In a return
// statement the error is built before local Fd objects are destroyed, so their close cannot
// disturb it.
Error lastError() { return Error::posix(errno); }

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    // Gives up ownership: the caller must close the descriptor, and the destructor then finds -1
    // and does nothing.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Returns false with errno still set by the failed write. Empty data succeeds without a write.
bool writeAll(int fd, const Data& data)
{
    const std::uint8_t* p = data.data();
    std::size_t n = data.size();
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take only part of the buffer: if 4 of 10 bytes go, the next call starts at
        // the fifth with 6 left.
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Stops at the limit or at end of file, whichever comes first; reaching the limit is not an error.
// An error part way discards the bytes gathered so far.
Result<Data> readUpTo(int fd, std::size_t limit)
{
    Data out;
    std::uint8_t buf[65536];
    while (out.size() < limit) {
        // With a limit of 100000 and a full first read of 65536, the second asks for 34464, so the
        // file position never passes the limit.
        const std::size_t want = std::min(sizeof buf, limit - out.size());
        const ssize_t r = ::read(fd, buf, want);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        if (r == 0)
            break;
        out.insert(out.end(), buf, buf + r);
    }
    return out;
}

Result<void> removeTree(const std::string& path)
{
    struct stat st {};
    // lstat, not stat: a symbolic link to a directory is unlinked itself and its target's contents
    // are left alone.
    if (::lstat(path.c_str(), &st) != 0)
        return lastError();
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(path.c_str()) != 0)
            return lastError();
        return {};
    }
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return lastError();
    // The names are gathered and the directory closed before descending, so nothing is deleted
    // during the listing and deep trees do not hold a descriptor per level.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        const std::string_view n(e->d_name);
        if (n != "." && n != "..")
            names.emplace_back(n);
    }
    ::closedir(dir);
    // rmdir needs an empty directory, so the children go first. The first failure ends the
    // removal, leaving what was already deleted gone.
    for (auto& n : names) {
        auto r = removeTree(path + "/" + n);
        if (!r)
            return r;
    }
    if (::rmdir(path.c_str()) != 0)
        return lastError();
    return {};
}

std::string xattrName(const std::string& name) { return "user." + name; }

} // namespace

std::string temporaryDirectoryPath()
{
    {
        std::lock_guard lock(tempLock());
        // The provider runs with the lock held, so it must not call this function or set a
        // provider: the mutex is not recursive. Its result is returned as it is, with no slash
        // added.
        if (tempProvider())
            return tempProvider()();
    }
    const char* env = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, which also keeps back() below from being called on an empty
    // string.
    std::string dir = env && *env ? env : "/tmp";
    if (dir.back() != '/')
        dir += '/';
    return dir;
}

void setTemporaryDirectoryProvider(std::function<std::string()> provider)
{
    std::lock_guard lock(tempLock());
    tempProvider() = std::move(provider);
}

FileManager& FileManager::defaultManager()
{
    static FileManager manager;
    return manager;
}

bool FileManager::fileExists(const std::string& path) const
{
    bool isDirectory = false;
    return fileExists(path, isDirectory);
}

// `isDirectory` is written only when the result is true. stat follows links, so a dangling link
// counts as absent.
bool FileManager::fileExists(const std::string& path, bool& isDirectory) const
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return false;
    isDirectory = S_ISDIR(st.st_mode);
    return true;
}

Result<void> FileManager::createDirectory(const URL& url, bool withIntermediateDirectories) const
{
    const std::string path = url.path();
    if (path.empty())
        return Error::posix(ENOENT);
    // Here an existing directory is an error (EEXIST), while the walk below accepts one.
    if (!withIntermediateDirectories) {
        if (::mkdir(path.c_str(), 0755) != 0)
            return lastError();
        return {};
    }
    // Walk down from the root, making what is missing; a file in the way is ENOTDIR.
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // For "/a/b" the prefixes are "/a" and then, when no slash is left, the whole path, which
        // ends the loop.
        pos = path.find('/', pos + 1);
        const std::string prefix = path.substr(0, pos);
        if (prefix.empty())
            continue;
        if (::mkdir(prefix.c_str(), 0755) == 0)
            continue;
        if (errno != EEXIST)
            return lastError();
        struct stat st {};
        if (::stat(prefix.c_str(), &st) != 0)
            return lastError();
        if (!S_ISDIR(st.st_mode))
            return Error::posix(ENOTDIR);
    }
    return {};
}

Result<void> FileManager::removeItem(const URL& url) const
{
    const std::string path = url.path();
    if (path.empty() || path == "/")
        return Error::posix(EPERM);
    return removeTree(path);
}

// rename replaces an existing file at the destination and fails with EXDEV between file systems;
// there is no fallback to copying.
Result<void> FileManager::moveItem(const URL& from, const URL& to) const
{
    if (::rename(from.path().c_str(), to.path().c_str()) != 0)
        return lastError();
    return {};
}

Result<std::vector<URL>> FileManager::contentsOfDirectory(const URL& url) const
{
    const std::string path = url.path();
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return lastError();
    std::vector<std::pair<std::string, bool>> entries;
    while (dirent* e = ::readdir(dir)) {
        const std::string_view n(e->d_name);
        if (n == "." || n == "..")
            continue;
        bool isDir = e->d_type == DT_DIR;
        // Some file systems do not report the type. lstat matches what d_type says elsewhere: a
        // link to a directory is not a directory.
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            isDir = ::lstat((path + "/" + std::string(n)).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        entries.emplace_back(std::string(n), isDir);
    }
    ::closedir(dir);
    // readdir gives no useful order; sorting by name bytes makes the result repeatable.
    std::sort(entries.begin(), entries.end());
    std::vector<URL> out;
    out.reserve(entries.size());
    const URL base = URL::fileURL(path, true);
    for (auto& [name, isDir] : entries)
        out.push_back(base.appendingPathComponent(name, isDir));
    return out;
}

Result<void> FileManager::write(const Data& data, const URL& url, bool atomically) const
{
    const std::string path = url.path();
    if (!atomically) {
        Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (fd.get() < 0 || !writeAll(fd.get(), data))
            return lastError();
        // Closed by hand because a late write error may surface only here, and the destructor
        // would ignore it.
        if (::close(fd.release()) != 0)
            return lastError();
        return {};
    }
    const std::size_t slash = path.rfind('/');
    // The temporary file sits in the target's folder so that the rename stays within one file
    // system: "/a/b.plist" gives "/a/.b.plist.XXXXXX". Without a slash, npos + 1 wraps to 0 and
    // the whole path is the name.
    std::string temp = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return lastError();
    // mkostemp creates the file with mode 0600, hence the fchmod. The fsync comes before the
    // rename so that the new name does not point at data not yet on disk.
    const bool ok = writeAll(fd.get(), data) && ::fchmod(fd.get(), 0644) == 0 && ::fsync(fd.get()) == 0;
    const int savedErrno = errno;
    const bool closed = ::close(fd.release()) == 0;
    if (!ok || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
        // A failure before the close was saved, since close may change errno; otherwise errno
        // comes from the close or the rename. It is taken before unlink can overwrite it.
        const int err = !ok ? savedErrno : errno;
        ::unlink(temp.c_str());
        return Error::posix(err);
    }
    return {};
}

Result<Data> FileManager::contents(const URL& url, std::size_t limit) const
{
    Fd fd(::open(url.path().c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return lastError();
    return readUpTo(fd.get(), limit);
}

// Only builds the paths; it neither creates the folders nor checks that they exist.
std::vector<URL> FileManager::urls(SearchPathDirectory directory) const
{
    const URL home = homeDirectoryForCurrentUser();
    const URL library = home.appendingPathComponent("Library", true);
    switch (directory) {
    case SearchPathDirectory::applicationSupport: return {library.appendingPathComponent("Application Support", true)};
    case SearchPathDirectory::caches: return {library.appendingPathComponent("Caches", true)};
    case SearchPathDirectory::library: return {library};
    case SearchPathDirectory::preferences: return {library.appendingPathComponent("Preferences", true)};
    case SearchPathDirectory::documents: return {home.appendingPathComponent("Documents", true)};
    case SearchPathDirectory::desktop: return {home.appendingPathComponent("Desktop", true)};
    }
    return {library};
}

URL FileManager::homeDirectoryForCurrentUser() const
{
    // A relative or empty HOME is passed over in favour of the user database, and "/" is the last
    // resort.
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return URL::fileURL(home, true);
    struct passwd pw {};
    struct passwd* found = nullptr;
    // The strings in `pw` point into this buffer, so it must outlive the use of pw_dir.
    std::string buf(16384, '\0');
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return URL::fileURL(found->pw_dir, true);
    return URL::fileURL("/", true);
}

URL FileManager::temporaryDirectory() const
{
    const std::string dir = temporaryDirectoryPath();
    return URL::fileURL(dir.empty() ? "/tmp/" : dir, true);
}

// Creates or replaces the attribute. The l-forms here and below act on a symbolic link itself, not
// on its target.
Result<void> FileManager::setExtendedAttribute(const URL& url, const std::string& name, const Data& value) const
{
    if (::lsetxattr(url.path().c_str(), xattrName(name).c_str(), value.data(), value.size(), 0) != 0)
        return lastError();
    return {};
}

Result<Data> FileManager::extendedAttribute(const URL& url, const std::string& name) const
{
    const std::string path = url.path(), attr = xattrName(name);
    // The value may grow between asking its size and reading it; retry a few times.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // A null buffer of size 0 asks only for the value's length.
        const ssize_t size = ::lgetxattr(path.c_str(), attr.c_str(), nullptr, 0);
        if (size < 0)
            return lastError();
        Data out(static_cast<std::size_t>(size));
        const ssize_t got = ::lgetxattr(path.c_str(), attr.c_str(), out.data(), out.size());
        if (got >= 0) {
            // The value may also have shrunk since its size was asked.
            out.resize(static_cast<std::size_t>(got));
            return out;
        }
        if (errno != ERANGE)
            return lastError();
    }
    return Error::posix(ERANGE);
}

Result<void> FileManager::removeExtendedAttribute(const URL& url, const std::string& name) const
{
    if (::lremovexattr(url.path().c_str(), xattrName(name).c_str()) != 0)
        return lastError();
    return {};
}

// ---- FileHandle ----

Result<std::shared_ptr<FileHandle>> FileHandle::forReading(const URL& url)
{
    const int fd = ::open(url.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return lastError();
    return std::make_shared<FileHandle>(Key(), fd);
}

FileHandle::~FileHandle() { close(); }

Result<Data> FileHandle::read(std::size_t count)
{
    if (fd_ < 0)
        return Error::posix(EBADF);
    return readUpTo(fd_, count);
}

// No file reaches this limit, so end of file is what stops the read.
Result<Data> FileHandle::readToEnd() { return read(SIZE_MAX); }

void FileHandle::close()
{
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
}

} // namespace ns
