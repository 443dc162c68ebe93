#pragma once
// An open file for reading in pieces (the platform's FileHandle): read up to a count, to the
// end, close. The descriptor closes with the handle.

#include "Result.h"
#include "URL.h"

#include <cstddef>
#include <memory>

namespace ns {

class FileHandle final {
public:
    static Result<std::shared_ptr<FileHandle>> forReading(const URL& url);
    ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Up to `count` bytes; fewer only at end of file. Reading a closed handle fails with EBADF.
    Result<Data> read(std::size_t count);
    Result<Data> readToEnd();
    void close();
    int fileDescriptor() const { return fd_; }

    // Only forReading() can make the key.
    class Key {
        friend class FileHandle;
        Key() = default;
    };
    FileHandle(Key, int fd) : fd_(fd) {}

private:
    int fd_ = -1;
};

} // namespace ns
