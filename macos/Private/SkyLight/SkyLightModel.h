#pragma once
// The recorded state behind the window-server stand-in: tests set it up, the exported calls
// read and change it, and every call that changes something is kept with its arguments.

#include "SkyLight.h"

#include "Foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace skylight {

inline constexpr std::int32_t errorSuccess = 0;
inline constexpr std::int32_t errorFailure = 1000;
inline constexpr std::int32_t errorIllegalArgument = 1001;
inline constexpr std::int32_t errorProcessNotFound = -600;

struct FrontCall {
    ProcessSerialNumber psn{};
    std::uint32_t window = 0;
    std::uint32_t options = 0;
    std::string function;  // the exported name that was called
};

struct SpacesCall {
    std::vector<std::int64_t> windows;
    std::vector<std::uint64_t> spaces;
};

struct SpacesQuery {
    std::int32_t mask = 0;
    std::vector<std::int64_t> windows;
};

struct PropertyCall {
    std::int32_t connection = 0;
    std::int32_t target = 0;
    std::string key;
    ns::Value value;
};

struct MenuBarAlphaCall {
    std::uint64_t space = 0;
    double alpha = 0;
};

struct CaptureCall {
    std::vector<std::uint32_t> windows;
    std::uint32_t options = 0;
    std::string function;
};

// One managed display as the window server lists it; no uuid leaves "Display Identifier" out.
struct Display {
    std::optional<std::string> uuid;
    std::vector<std::uint64_t> spaces;
    std::uint64_t current = 0;
};

// Back to a fresh window server: the own process registered and in front, no displays, no
// windows, no properties, nothing recorded.
void reset();

std::int32_t mainConnection();
ProcessSerialNumber ownProcess();
// Makes SLSGetConnectionPSN fail with this code (0 lets it succeed again).
void setConnectionPSNError(std::int32_t error);

void addProcess(pid_t pid, ProcessSerialNumber psn);
std::optional<ProcessSerialNumber> frontProcess();
// Makes the front-process calls fail with this code (0 lets them succeed again).
void setFrontProcessError(std::int32_t error);
std::vector<FrontCall> frontCalls();
std::vector<ProcessSerialNumber> keyFocusReleases();

// Lists the displays in the window server's dictionary form (each space as both "id64" and
// "ManagedSpaceID"), or installs any value as the answer (nullopt: no answer at all).
void setDisplays(const std::vector<Display>& displays);
void setManagedDisplaySpaces(std::optional<ns::Value> answer);

void setWindowSpaces(std::int64_t window, std::vector<std::uint64_t> spaces);
std::vector<std::uint64_t> windowSpaces(std::int64_t window);
std::vector<SpacesQuery> spacesQueries();
std::vector<SpacesCall> addCalls();
std::vector<SpacesCall> removeCalls();

std::optional<ns::Value> connectionProperty(std::int32_t target, const std::string& key);
// Makes SLSSetConnectionProperty fail with this code (0 lets it succeed again).
void setConnectionPropertyError(std::int32_t error);
std::vector<PropertyCall> propertySets();

std::optional<double> menuBarAlpha(std::uint64_t space);
std::vector<MenuBarAlphaCall> menuBarAlphaCalls();

void setWindowCapture(std::uint32_t window, std::shared_ptr<cg::Image> image);
std::vector<CaptureCall> captureCalls();

} // namespace skylight
