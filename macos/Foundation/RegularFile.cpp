#include "RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ns {

Result<RegularFile> RegularFile::open(const std::string& path, std::size_t maxBytes)
{
    // O_NONBLOCK makes opening a FIFO return at once instead of waiting for a writer; it is
    // cleared again once the descriptor is known to be a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return Error::posix(errno);
    RegularFile file(fd, 0, maxBytes);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return Error::posix(errno);
    if (S_ISDIR(st.st_mode))
        return Error::posix(EISDIR);
    if (!S_ISREG(st.st_mode))
        return Error::posix(EINVAL);
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > maxBytes)
        return Error::posix(EFBIG);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return Error::posix(errno);
    file.size_ = static_cast<std::size_t>(st.st_size);
    return file;
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), maxBytes_(other.maxBytes_)
{
}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
        maxBytes_ = other.maxBytes_;
    }
    return *this;
}

RegularFile::~RegularFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

Result<Data> RegularFile::read() const
{
    if (fd_ < 0)
        return Error::posix(EBADF);
    // The size at open is a guess (the file may shrink or grow meanwhile): read until end of
    // file, and one byte past the limit tells a file that grew too large.
    Data out(std::min(size_, maxBytes_));
    std::size_t got = 0;
    for (;;) {
        if (got == out.size()) {
            if (out.size() > maxBytes_)
                return Error::posix(EFBIG);
            const std::size_t pastLimit = maxBytes_ == SIZE_MAX ? SIZE_MAX : maxBytes_ + 1;
            out.resize(std::min(std::max(out.size() * 2, std::size_t{4096}), pastLimit));
        }
        const ssize_t r = ::pread(fd_, out.data() + got, out.size() - got, static_cast<off_t>(got));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return Error::posix(errno);
        }
        if (r == 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    if (got > maxBytes_)
        return Error::posix(EFBIG);
    out.resize(got);
    return out;
}

Result<Data> readRegularFile(const std::string& path, std::size_t maxBytes)
{
    auto file = RegularFile::open(path, maxBytes);
    if (!file)
        return file.error();
    return file->read();
}

} // namespace ns
