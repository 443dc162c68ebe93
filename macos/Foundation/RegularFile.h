#pragma once
// A file read whole by its reader (a property list, a picture, a video, a text resource), opened
// so that nothing in its place can hold the reader: the open never waits (a FIFO without a
// writer would block it for ever), and a folder, FIFO, socket or device is refused before a
// byte is read, as is a file larger than the reader's limit (a sparse file of gigabytes, a link
// to /dev/zero). Symbolic links are followed; it is what they lead to that must be a file.

#include "Result.h"

#include <cstddef>
#include <string>

namespace ns {

class RegularFile final {
public:
    // Fails with the open's error (ENOENT when missing), EISDIR for a folder, EINVAL for any
    // other kind that is not a regular file and EFBIG for a file larger than `maxBytes`.
    static Result<RegularFile> open(const std::string& path, std::size_t maxBytes);

    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    // Blocking again (reads of a regular file never wait for a writer), closed with the object.
    int fileDescriptor() const { return fd_; }
    // The size when it was opened.
    std::size_t size() const { return size_; }
    // Every byte from the start; EFBIG when the file has grown past the limit since the open.
    Result<Data> read() const;

private:
    RegularFile(int fd, std::size_t size, std::size_t maxBytes) : fd_(fd), size_(size), maxBytes_(maxBytes) {}
    int fd_ = -1;
    std::size_t size_ = 0, maxBytes_ = 0;
};

// The whole of a regular file of at most `maxBytes`, with RegularFile's refusals.
Result<Data> readRegularFile(const std::string& path, std::size_t maxBytes);

} // namespace ns
