#pragma once
// The window server's private client calls, exported under their own names so the product can
// look them up at run time, as on the platform. Collections cross this boundary as property-list
// values: arrays of numbers and the display dictionaries. Whatever a "Copy" function returns
// belongs to the caller (adopt it with std::unique_ptr); a null result means "no answer".
//
// Errors are the window server's codes: 0 success, 1000 failure, 1001 illegal argument, and
// the process manager's -600 for an unknown process.

#include "Foundation/Value.h"

#include <cstdint>
#include <memory>
#include <sys/types.h>
#include <vector>

namespace cg {
class Image;
}

extern "C" {

// Two 32-bit halves, zeroed by callers before use.
struct ProcessSerialNumber {
    std::uint32_t highLongOfPSN;
    std::uint32_t lowLongOfPSN;
};

// What the hardware capture returns: one picture per captured window, front to back.
struct SLSImageArray {
    std::vector<std::shared_ptr<cg::Image>> images;
};

std::int32_t SLSMainConnectionID(void);
std::int32_t CGSMainConnectionID(void);
std::int32_t SLSGetConnectionPSN(std::int32_t connection, ProcessSerialNumber* psn);

// The legacy process manager's lookup; lives here because nothing else stands in for it.
std::int32_t GetProcessForPID(pid_t pid, ProcessSerialNumber* psn);

std::int32_t _SLPSSetFrontProcessWithOptions(const ProcessSerialNumber* psn, std::uint32_t window,
                                             std::uint32_t options);
std::int32_t _CPSSetFrontProcessWithOptions(const ProcessSerialNumber* psn, std::uint32_t window,
                                            std::uint32_t options);
std::int32_t SLPSReleaseKeyFocus(const ProcessSerialNumber* psn);
std::int32_t CPSReleaseKeyFocus(const ProcessSerialNumber* psn);

// An array of display dictionaries: "Display Identifier" (UUID string), "Spaces" (space
// dictionaries with "id64" and "ManagedSpaceID"), "Current Space" (a space dictionary).
ns::Value* SLSCopyManagedDisplaySpaces(std::int32_t connection);
// The spaces (unsigned 64-bit numbers, stored as integers) that any of the windows is on, each
// once, in the order first met. Mask bits 1, 2, 4 select the kinds of space; 0 selects none.
ns::Value* SLSCopySpacesForWindows(std::int32_t connection, std::int32_t mask, const ns::Value* windows);
void SLSAddWindowsToSpaces(std::int32_t connection, const ns::Value* windows, const ns::Value* spaces);
void SLSRemoveWindowsFromSpaces(std::int32_t connection, const ns::Value* windows, const ns::Value* spaces);
// The current space of the display with that UUID; 0 when there is no such display.
std::uint64_t SLSManagedDisplayGetCurrentSpace(std::int32_t connection, const char* displayUUID);

std::int32_t SLSSetConnectionProperty(std::int32_t connection, std::int32_t target, const char* key,
                                      const ns::Value* value);
// *value is set to a caller-owned copy, or null when the property was never set.
std::int32_t SLSCopyConnectionProperty(std::int32_t connection, std::int32_t target, const char* key,
                                       ns::Value** value);

// alpha -1 removes the override of that space.
std::int32_t SLSSetMenuBarSystemOverrideAlpha(std::int32_t connection, std::uint64_t space, float alpha);

// Null when no window could be captured.
SLSImageArray* SLSHWCaptureWindowList(std::int32_t connection, const std::uint32_t* windows, std::int32_t count,
                                      std::uint32_t options);
SLSImageArray* CGSHWCaptureWindowList(std::int32_t connection, const std::uint32_t* windows, std::int32_t count,
                                      std::uint32_t options);

} // extern "C"

inline bool operator==(const ProcessSerialNumber& a, const ProcessSerialNumber& b)
{
    return a.highLongOfPSN == b.highLongOfPSN && a.lowLongOfPSN == b.lowLongOfPSN;
}
