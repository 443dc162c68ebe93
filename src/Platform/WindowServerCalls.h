#pragma once
// The shapes in which the window server's private functions are called. Collections cross as
// property-list values: what a "Copy" call returns belongs to the caller.

#include "Foundation/Value.h"

#include <cstdint>
#include <memory>
#include <sys/types.h>

namespace corvane::windowserver {

// A process serial number: two 32-bit halves, zeroed before use.
struct SerialNumber {
    std::uint32_t high = 0;
    std::uint32_t low = 0;
};

using MainConnectionID = std::int32_t (*)();
using GetConnectionPSN = std::int32_t (*)(std::int32_t connection, SerialNumber* psn);
using GetProcessForPID = std::int32_t (*)(pid_t pid, SerialNumber* psn);
using SetFrontProcessWithOptions = std::int32_t (*)(const SerialNumber* psn, std::uint32_t window, std::uint32_t options);
using ReleaseKeyFocus = std::int32_t (*)(const SerialNumber* psn);
using CopyManagedDisplaySpaces = ns::Value* (*)(std::int32_t connection);
using CopySpacesForWindows = ns::Value* (*)(std::int32_t connection, std::int32_t mask, const ns::Value* windows);
using ChangeWindowsSpaces = void (*)(std::int32_t connection, const ns::Value* windows, const ns::Value* spaces);
using SetConnectionProperty = std::int32_t (*)(std::int32_t connection, std::int32_t target, const char* key,
                                               const ns::Value* value);
using CopyConnectionProperty = std::int32_t (*)(std::int32_t connection, std::int32_t target, const char* key,
                                                ns::Value** value);

// The serial number of the main connection's process; false when that call fails.
inline bool ownSerialNumber(MainConnectionID mainConnection, GetConnectionPSN connectionPSN, SerialNumber& psn)
{
    psn = {};
    return connectionPSN(mainConnection(), &psn) == 0;
}

// Takes ownership of what a "Copy" call returned.
inline std::unique_ptr<ns::Value> adopt(ns::Value* copied) { return std::unique_ptr<ns::Value>(copied); }

} // namespace corvane::windowserver
