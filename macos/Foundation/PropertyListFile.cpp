// Property-list files: bounded reads that say why they failed, and atomic writes.

#include "FileManager.h"
#include "RegularFile.h"
#include "Value.h"

#include <cerrno>

namespace ns::plist {

namespace {

// Files larger than this are not property lists anyone here writes; refusing them keeps a
// stray huge file from exhausting memory.
constexpr std::size_t maxFileBytes = 256u << 20;

} // namespace

std::optional<Value> readFile(const std::string& path, ReadFailure& failure)
{
    failure = ReadFailure::unreadable;
    // A FIFO, folder or device in the file's place is refused without blocking.
    const auto bytes = readRegularFile(path, maxFileBytes);
    if (!bytes) {
        if (bytes.error().code == ENOENT)
            failure = ReadFailure::noSuchFile;
        return std::nullopt;
    }
    auto value = read(*bytes);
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
