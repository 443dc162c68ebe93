// Property-list files: bounded reads that say why they failed, and atomic writes.

#include "FileManager.h"
#include "Value.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ns::plist {

namespace {

// Files larger than this are not property lists anyone here writes; refusing them keeps a
// stray huge file from exhausting memory.
constexpr std::size_t maxFileBytes = 256u << 20;

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

std::optional<Value> readFile(const std::string& path, ReadFailure& failure)
{
    failure = ReadFailure::unreadable;
    Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (f.fd < 0) {
        if (errno == ENOENT)
            failure = ReadFailure::noSuchFile;
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > maxFileBytes)
        return std::nullopt;
    Data bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buf[65536];
    for (;;) {
        const ssize_t r = ::read(f.fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (r == 0)
            break;
        if (bytes.size() + static_cast<std::size_t>(r) > maxFileBytes)
            return std::nullopt;
        bytes.insert(bytes.end(), buf, buf + r);
    }
    auto value = read(bytes);
    if (!value)
        failure = ReadFailure::malformed;
    return value;
}

std::optional<Value> readFile(const std::string& path)
{
    ReadFailure ignored;
    return readFile(path, ignored);
}

bool writeFile(const Value& value, const std::string& path, Format format)
{
    auto bytes = write(value, format);
    if (!bytes)
        return false;
    return FileManager::defaultManager().write(*bytes, URL::fileURL(path), true).ok();
}

} // namespace ns::plist
