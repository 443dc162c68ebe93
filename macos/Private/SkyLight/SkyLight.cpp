/*
 * Models the window server in memory: C entry points act on one shared State, and functions in the
 * skylight namespace set up its answers and read back what happened. Each access to that State
 * takes its single mutex. Many entry points log the call first and only then check for a forced
 * error or a wrong connection, so refused calls can still be inspected. Lists and properties cross
 * the C boundary as ns::Value objects, and the Copy functions return fresh heap copies that the
 * caller owns. Calling reset puts everything back to the starting state between uses.
 */
#include "SkyLight.h"
#include "SkyLightModel.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <new>
#include <unistd.h>
#include <utility>

namespace skylight {

namespace {

// The one connection that exists here. Entry points that take a connection compare it with this
// number and refuse or ignore others.
constexpr std::int32_t theMainConnection = 0x5a0f;

// Everything the model remembers, guarded by its mutex. Settings that shape answers sit beside
// logs of the calls received, and the logs grow until a reset.
struct State {
    std::mutex mutex;
    // Zero means no forced failure; another value is returned as it is by SLSGetConnectionPSN. The
    // other two error fields work the same way for their own calls.
    std::int32_t connectionPSNError = 0;
    std::map<pid_t, ProcessSerialNumber> processes;
    std::optional<ProcessSerialNumber> front;
    std::int32_t frontError = 0;
    std::vector<FrontCall> frontCalls;
    std::vector<ProcessSerialNumber> keyFocusReleases;
    // An empty array means there are no displays to list, while nullopt makes the copy call return
    // null.
    std::optional<ns::Value> displays = ns::Value(ns::Value::Array{});
    // Window number to its spaces, in the order they were added. SLSAddWindowsToSpaces keeps a
    // list free of duplicates, but setWindowSpaces stores what it is given.
    std::map<std::int64_t, std::vector<std::uint64_t>> windowSpaces;
    std::vector<SpacesQuery> spacesQueries;
    std::vector<SpacesCall> addCalls;
    std::vector<SpacesCall> removeCalls;
    // Keyed by the target connection and the property name, so the same name can hold different
    // values for two targets.
    std::map<std::pair<std::int32_t, std::string>, ns::Value> properties;
    std::int32_t propertyError = 0;
    std::vector<PropertyCall> propertySets;
    // A space without an entry has no override.
    std::map<std::uint64_t, double> menuBarAlpha;
    std::vector<MenuBarAlphaCall> menuBarAlphaCalls;
    std::map<std::uint32_t, std::shared_ptr<cg::Image>> captures;
    std::vector<CaptureCall> captureCalls;

    // No lock is needed here, because no other thread can reach the object before its constructor
    // ends.
    State() { resetLocked(); }

    // The caller must hold the mutex, except in the constructor. A new field has to be cleared
    // here too, or its value would survive reset.
    void resetLocked()
    {
        connectionPSNError = 0;
        processes.clear();
        // This process is registered and in front from the start, so looking up its own pid works
        // without any setup.
        processes[getpid()] = ownPSN();
        front = ownPSN();
        frontError = 0;
        frontCalls.clear();
        keyFocusReleases.clear();
        displays = ns::Value(ns::Value::Array{});
        windowSpaces.clear();
        spacesQueries.clear();
        addCalls.clear();
        removeCalls.clear();
        properties.clear();
        propertyError = 0;
        propertySets.clear();
        menuBarAlpha.clear();
        menuBarAlphaCalls.clear();
        captures.clear();
        captureCalls.clear();
    }

    // Derived from the low 16 bits of the pid, so it stays the same for the life of the process.
    // For pid 70000 (0x11170) the low part is 0x1170, and adding 0x1000 gives {0, 0x2170}. The
    // offset keeps the low word from being zero.
    static ProcessSerialNumber ownPSN() { return {0, 0x1000u + static_cast<std::uint32_t>(getpid() & 0xffff)}; }
};

// Never destroyed: programs may still call in from static destructors.
State& state()
{
    static State* const s = [] {
        // Raw bytes have no destructor to run at exit. The alignas is needed because a plain byte
        // array need not be aligned for State.
        alignas(State) static unsigned char storage[sizeof(State)];
        return ::new (storage) State();
    }();
    return *s;
}

// Integers of an array of numbers; anything else in it is skipped.
std::vector<std::int64_t> integers(const ns::Value* array)
{
    // A null pointer or a value that is not an array gives an empty list. For the array 3, "x", 7
    // the result is 3, 7, so positions may shift against the input.
    std::vector<std::int64_t> out;
    if (!array || !array->arrayValue())
        return out;
    for (const auto& v : *array->arrayValue())
        if (auto i = v.integerValue())
            out.push_back(*i);
    return out;
}

std::vector<std::uint64_t> spaceNumbers(const ns::Value* array)
{
    std::vector<std::uint64_t> out;
    for (auto i : integers(array))
        out.push_back(static_cast<std::uint64_t>(i));
    return out;
}

// Both number keys carry the same value, so a reader may use either one. The number is stored
// signed, and spaceNumber casts it back to the same unsigned value.
ns::Value spaceDictionary(std::uint64_t space)
{
    const auto n = static_cast<std::int64_t>(space);
    return ns::Value(ns::Value::Dictionary{{"id64", n}, {"ManagedSpaceID", n}, {"type", 0}});
}

std::optional<std::uint64_t> spaceNumber(const ns::Value& space)
{
    // The first key that holds an integer wins; ManagedSpaceID is read only when id64 gives none.
    for (const char* key : {"id64", "ManagedSpaceID"})
        if (auto i = space[key].integerValue())
            return static_cast<std::uint64_t>(*i);
    return std::nullopt;
}

// Shared by both front-process entry points; the function name goes into the log to tell them
// apart. The front process changes only after the null check, the forced error and the lookup have
// all passed.
std::int32_t setFront(const ProcessSerialNumber* psn, std::uint32_t window, std::uint32_t options, const char* function)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!psn)
        return errorIllegalArgument;
    // Logged before the checks below, so failed attempts show up as well; a null psn is not
    // logged, having nothing to copy.
    s.frontCalls.push_back({*psn, window, options, function});
    if (s.frontError != 0)
        return s.frontError;
    // The search goes by serial number, since the map is keyed by pid. A process must therefore be
    // added with addProcess before it can come to the front.
    const bool known = std::any_of(s.processes.begin(), s.processes.end(),
                                   [&](const auto& entry) { return entry.second == *psn; });
    if (!known)
        return errorProcessNotFound;
    s.front = *psn;
    return errorSuccess;
}

// Only records the request: the front process stays as it is, and the serial number need not be a
// known one.
std::int32_t releaseKeyFocus(const ProcessSerialNumber* psn)
{
    if (!psn)
        return errorIllegalArgument;
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.keyFocusReleases.push_back(*psn);
    return errorSuccess;
}

// Returns the stored images of the requested windows, or null when there are none. The caller owns
// the array, which shares the images with the model.
SLSImageArray* capture(std::int32_t connection, const std::uint32_t* windows, std::int32_t count,
                       std::uint32_t options, const char* function)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    CaptureCall call{{}, options, function};
    // A null list or a count of zero or less is logged as a call with no windows.
    if (windows && count > 0)
        call.windows.assign(windows, windows + count);
    s.captureCalls.push_back(call);
    if (connection != theMainConnection)
        return nullptr;
    auto result = std::make_unique<SLSImageArray>();
    // Windows without an image are skipped. Asking for 5, 6 and 7 when only 5 and 7 have one gives
    // two images, so the second belongs to window 7 and not to 6.
    for (auto w : call.windows)
        if (auto it = s.captures.find(w); it != s.captures.end() && it->second)
            result->images.push_back(it->second);
    if (result->images.empty())
        return nullptr;
    return result.release();
}

} // namespace

void reset()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.resetLocked();
}

std::int32_t mainConnection() { return theMainConnection; }
ProcessSerialNumber ownProcess() { return State::ownPSN(); }

void setConnectionPSNError(std::int32_t error)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.connectionPSNError = error;
}

void addProcess(pid_t pid, ProcessSerialNumber psn)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Replaces the number of a pid that is already there; the front process is not touched.
    s.processes[pid] = psn;
}

std::optional<ProcessSerialNumber> frontProcess()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.front;
}

void setFrontProcessError(std::int32_t error)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.frontError = error;
}

std::vector<FrontCall> frontCalls()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // The copy is made before the lock is released, so the caller gets a snapshot that later calls
    // do not change.
    return s.frontCalls;
}

std::vector<ProcessSerialNumber> keyFocusReleases()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.keyFocusReleases;
}

// Builds the nested value that SLSCopyManagedDisplaySpaces hands out. No lock is held while
// building, and setManagedDisplaySpaces takes it at the end, so this function must not lock first.
void setDisplays(const std::vector<Display>& displays)
{
    ns::Value::Array list;
    for (const auto& d : displays) {
        ns::Value::Dictionary entry;
        // Without a uuid the key is left out, and SLSManagedDisplayGetCurrentSpace cannot find
        // that display by name.
        if (d.uuid)
            entry["Display Identifier"] = *d.uuid;
        ns::Value::Array spaces;
        for (auto space : d.spaces)
            spaces.push_back(spaceDictionary(space));
        entry["Spaces"] = std::move(spaces);
        // Taken as given: the current space need not be among the listed ones.
        entry["Current Space"] = spaceDictionary(d.current);
        list.push_back(std::move(entry));
    }
    setManagedDisplaySpaces(ns::Value(std::move(list)));
}

// Takes any value, even one that is not an array, or nullopt to make the copy call fail.
void setManagedDisplaySpaces(std::optional<ns::Value> answer)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.displays = std::move(answer);
}

void setWindowSpaces(std::int64_t window, std::vector<std::uint64_t> spaces)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.windowSpaces[window] = std::move(spaces);
}

std::vector<std::uint64_t> windowSpaces(std::int64_t window)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Uses find because indexing would add an empty entry just by asking.
    auto it = s.windowSpaces.find(window);
    return it == s.windowSpaces.end() ? std::vector<std::uint64_t>{} : it->second;
}

std::vector<SpacesQuery> spacesQueries()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.spacesQueries;
}

std::vector<SpacesCall> addCalls()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.addCalls;
}

std::vector<SpacesCall> removeCalls()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.removeCalls;
}

std::optional<ns::Value> connectionProperty(std::int32_t target, const std::string& key)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.properties.find({target, key});
    if (it == s.properties.end())
        return std::nullopt;
    return it->second;
}

void setConnectionPropertyError(std::int32_t error)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.propertyError = error;
}

std::vector<PropertyCall> propertySets()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.propertySets;
}

std::optional<double> menuBarAlpha(std::uint64_t space)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.menuBarAlpha.find(space);
    if (it == s.menuBarAlpha.end())
        return std::nullopt;
    return it->second;
}

std::vector<MenuBarAlphaCall> menuBarAlphaCalls()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.menuBarAlphaCalls;
}

void setWindowCapture(std::uint32_t window, std::shared_ptr<cg::Image> image)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // A null image removes the entry, so the window is skipped by later captures.
    if (image)
        s.captures[window] = std::move(image);
    else
        s.captures.erase(window);
}

std::vector<CaptureCall> captureCalls()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.captureCalls;
}

} // namespace skylight

using namespace skylight;

extern "C" {

std::int32_t SLSMainConnectionID(void) { return theMainConnection; }
std::int32_t CGSMainConnectionID(void) { return theMainConnection; }

std::int32_t SLSGetConnectionPSN(std::int32_t connection, ProcessSerialNumber* psn)
{
    if (!psn)
        return errorIllegalArgument;
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // The forced error comes before the connection check, so it shows for any connection number.
    // On either failure the caller's psn is left unwritten.
    if (s.connectionPSNError != 0)
        return s.connectionPSNError;
    if (connection != theMainConnection)
        return errorIllegalArgument;
    *psn = State::ownPSN();
    return errorSuccess;
}

std::int32_t GetProcessForPID(pid_t pid, ProcessSerialNumber* psn)
{
    if (!psn)
        return errorIllegalArgument;
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.processes.find(pid);
    if (it == s.processes.end())
        return errorProcessNotFound;
    *psn = it->second;
    return errorSuccess;
}

std::int32_t _SLPSSetFrontProcessWithOptions(const ProcessSerialNumber* psn, std::uint32_t window, std::uint32_t options)
{
    return setFront(psn, window, options, "_SLPSSetFrontProcessWithOptions");
}

std::int32_t _CPSSetFrontProcessWithOptions(const ProcessSerialNumber* psn, std::uint32_t window, std::uint32_t options)
{
    return setFront(psn, window, options, "_CPSSetFrontProcessWithOptions");
}

std::int32_t SLPSReleaseKeyFocus(const ProcessSerialNumber* psn) { return releaseKeyFocus(psn); }
std::int32_t CPSReleaseKeyFocus(const ProcessSerialNumber* psn) { return releaseKeyFocus(psn); }

ns::Value* SLSCopyManagedDisplaySpaces(std::int32_t connection)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (connection != theMainConnection || !s.displays)
        return nullptr;
    // A deep enough copy for the caller to own and free; the model keeps its own value.
    return std::make_unique<ns::Value>(*s.displays).release();
}

// Returns the union of the windows' spaces in first-seen order. With window 1 on 3 and 4 and
// window 2 on 4 and 5, asking for both gives 3, 4, 5. Null means a wrong connection or a missing
// array, while unknown windows just add nothing.
ns::Value* SLSCopySpacesForWindows(std::int32_t connection, std::int32_t mask, const ns::Value* windows)
{
    if (connection != theMainConnection || !windows || !windows->arrayValue())
        return nullptr;
    const auto numbers = integers(windows);
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Logged only after the arguments pass, unlike the add and remove calls, which log refused
    // connections too.
    s.spacesQueries.push_back({mask, numbers});
    ns::Value::Array out;
    std::vector<std::uint64_t> seen;
    // At least one of the three low bits must be set. A mask of 8 has none of them, so the answer
    // is an empty array and not null.
    if ((mask & 7) != 0) {
        for (auto w : numbers) {
            auto it = s.windowSpaces.find(w);
            if (it == s.windowSpaces.end())
                continue;
            for (auto space : it->second) {
                if (std::find(seen.begin(), seen.end(), space) != seen.end())
                    continue;
                seen.push_back(space);
                out.emplace_back(static_cast<std::int64_t>(space));
            }
        }
    }
    return std::make_unique<ns::Value>(std::move(out)).release();
}

void SLSAddWindowsToSpaces(std::int32_t connection, const ns::Value* windows, const ns::Value* spaces)
{
    // The arguments are converted before the lock is taken, since this needs nothing from the
    // shared state.
    const auto ws = integers(windows);
    const auto ss = spaceNumbers(spaces);
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.addCalls.push_back({ws, ss});
    if (connection != theMainConnection)
        return;
    for (auto w : ws) {
        // Indexing creates the entry for a window seen for the first time. The list is searched
        // again for each space, so one named twice in the call is still added once.
        auto& list = s.windowSpaces[w];
        for (auto space : ss)
            if (std::find(list.begin(), list.end(), space) == list.end())
                list.push_back(space);
    }
}

void SLSRemoveWindowsFromSpaces(std::int32_t connection, const ns::Value* windows, const ns::Value* spaces)
{
    const auto ws = integers(windows);
    const auto ss = spaceNumbers(spaces);
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.removeCalls.push_back({ws, ss});
    if (connection != theMainConnection)
        return;
    for (auto w : ws) {
        // A window with no entry is passed over, so removing never creates one.
        auto it = s.windowSpaces.find(w);
        if (it == s.windowSpaces.end())
            continue;
        auto& list = it->second;
        // Keeps the order of what remains: 3, 4, 5 without 4 becomes 3, 5. A list that ends up
        // empty stays in the map, which windowSpaces reports just like a missing one.
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](std::uint64_t space) {
                                      return std::find(ss.begin(), ss.end(), space) != ss.end();
                                  }),
                   list.end());
    }
}

// Zero stands for no answer: a wrong connection, a null or unknown uuid, or a current space
// without a number. The first display with a matching identifier decides.
std::uint64_t SLSManagedDisplayGetCurrentSpace(std::int32_t connection, const char* displayUUID)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (connection != theMainConnection || !displayUUID || !s.displays || !s.displays->arrayValue())
        return 0;
    for (const auto& d : *s.displays->arrayValue()) {
        const auto* id = d["Display Identifier"].stringValue();
        if (id && *id == displayUUID)
            return spaceNumber(d["Current Space"]).value_or(0);
    }
    return 0;
}

std::int32_t SLSSetConnectionProperty(std::int32_t connection, std::int32_t target, const char* key,
                                      const ns::Value* value)
{
    if (!key)
        return errorIllegalArgument;
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // A null value is logged as a default ns::Value, since the log stores values and not pointers.
    s.propertySets.push_back({connection, target, key, value ? *value : ns::Value()});
    if (s.propertyError != 0)
        return s.propertyError;
    if (connection != theMainConnection)
        return errorIllegalArgument;
    // Stores a copy, so the caller keeps its own value; null removes the property.
    if (value)
        s.properties[{target, key}] = *value;
    else
        s.properties.erase({target, key});
    return errorSuccess;
}

std::int32_t SLSCopyConnectionProperty(std::int32_t connection, std::int32_t target, const char* key,
                                       ns::Value** value)
{
    if (!key || !value)
        return errorIllegalArgument;
    *value = nullptr;
    if (connection != theMainConnection)
        return errorIllegalArgument;
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // A property that was never set still counts as success, so callers must test the pointer as
    // well as the status. The forced property error applies to setting only.
    if (auto it = s.properties.find({target, key}); it != s.properties.end())
        *value = std::make_unique<ns::Value>(it->second).release();
    return errorSuccess;
}

std::int32_t SLSSetMenuBarSystemOverrideAlpha(std::int32_t connection, std::uint64_t space, float alpha)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.menuBarAlphaCalls.push_back({space, alpha});
    if (connection != theMainConnection)
        return errorIllegalArgument;
    // Exactly -1 clears the override, and a float holds that number without rounding, so the
    // comparison is reliable. Other values are stored widened to double: 0.5 reads back as 0.5,
    // but 0.1f does not equal the double 0.1.
    if (alpha == -1)
        s.menuBarAlpha.erase(space);
    else
        s.menuBarAlpha[space] = alpha;
    return errorSuccess;
}

SLSImageArray* SLSHWCaptureWindowList(std::int32_t connection, const std::uint32_t* windows, std::int32_t count,
                                      std::uint32_t options)
{
    return capture(connection, windows, count, options, "SLSHWCaptureWindowList");
}

SLSImageArray* CGSHWCaptureWindowList(std::int32_t connection, const std::uint32_t* windows, std::int32_t count,
                                      std::uint32_t options)
{
    return capture(connection, windows, count, options, "CGSHWCaptureWindowList");
}

} // extern "C"
