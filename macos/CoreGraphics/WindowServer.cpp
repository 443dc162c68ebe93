// Recorded window-server state behind the public queries.

#include "CoreGraphics/WindowServer.h"

#include <algorithm>
#include <mutex>

namespace cg {

namespace {
// State shared by the queries and setters below, with the mutex guarding the other fields. A
// non-empty idleSource takes precedence over idle, and an absent windows differs from an empty
// list.
struct Recorded {
    std::mutex mutex;
    std::optional<std::vector<WindowInfo>> windows;
    double idle = 0;
    std::function<double()> idleSource;
    std::optional<ns::Value> session;
};
// The local static is built on first use, with initialisation that is thread-safe in C++, so
// repeated calls within a setter reach the same object and lock.
Recorded& recorded() {
    static Recorded r;
    return r;
}

ns::Value describe(const WindowInfo& w) {
    ns::Value::Dictionary d;
    d.emplace(std::string(windowkey::number), ns::Value(static_cast<std::int64_t>(w.number)));
    d.emplace(std::string(windowkey::layer), ns::Value(static_cast<std::int64_t>(w.layer)));
    d.emplace(std::string(windowkey::name), ns::Value(w.name));
    d.emplace(std::string(windowkey::bounds), w.bounds.dictionaryRepresentation());
    d.emplace(std::string(windowkey::ownerName), ns::Value(w.ownerName));
    d.emplace(std::string(windowkey::ownerPID), ns::Value(static_cast<std::int64_t>(w.ownerPID)));
    d.emplace(std::string(windowkey::isOnscreen), ns::Value(w.onScreen));
    d.emplace(std::string(windowkey::alpha), ns::Value(w.alpha));
    return ns::Value(std::move(d));
}
} // namespace

// Filters the recorded list in its front-to-back order and describes what remains, holding the
// lock throughout because the iterators point into shared state.
std::optional<ns::Value> windowListCopyWindowInfo(std::uint32_t options, WindowID relativeTo) {
    Recorded& r = recorded();
    std::lock_guard guard(r.mutex);
    if (!r.windows) return std::nullopt;
    const auto& all = *r.windows;
    // Searched in the full list, so a window that is filtered out below can still serve as the
    // reference position.
    const auto relative = std::find_if(all.begin(), all.end(), [&](const WindowInfo& w) { return w.number == relativeTo; });
    ns::Value::Array out;
    for (auto it = all.begin(); it != all.end(); ++it) {
        const WindowInfo& w = *it;
        if ((options & windowListExcludeDesktopElements) && w.isDesktopElement()) continue;
        if (options & (windowListOptionOnScreenAboveWindow | windowListOptionOnScreenBelowWindow | windowListOptionIncludingWindow)) {
            if (relativeTo == nullWindowID || relative == all.end()) {
                // Without a usable reference, above or below selects the whole on-screen list,
                // while the including option alone selects nothing.
                if (!(options & (windowListOptionOnScreenAboveWindow | windowListOptionOnScreenBelowWindow))) continue;
            } else {
                const bool isRelative = it == relative;
                // Earlier in the list means nearer the front. With windows 10, 20, 30 and
                // reference 20, above plus including takes 10 and 20.
                const bool above = it < relative, below = it > relative;
                const bool take = (isRelative && (options & windowListOptionIncludingWindow)) ||
                                  (above && (options & windowListOptionOnScreenAboveWindow)) ||
                                  (below && (options & windowListOptionOnScreenBelowWindow));
                if (!take) continue;
            }
            // Relative queries drop off-screen windows even when the on-screen-only bit is not
            // set, the reference window included.
            if (!w.onScreen) continue;
        } else if ((options & windowListOptionOnScreenOnly) && !w.onScreen) {
            continue;
        }
        out.push_back(describe(w));
    }
    return ns::Value(std::move(out));
}

// Gives the same answer for every state and event type, since both arguments are ignored.
double eventSourceSecondsSinceLastEventType(EventSourceStateID, std::uint32_t) {
    Recorded& r = recorded();
    std::function<double()> source;
    {
        std::lock_guard guard(r.mutex);
        if (!r.idleSource) return r.idle;
        // Copied so that it runs after the lock is released; a source that calls back into these
        // functions would otherwise lock the same non-recursive mutex twice.
        source = r.idleSource;
    }
    return source();
}

std::optional<ns::Value> sessionCopyCurrentDictionary() {
    Recorded& r = recorded();
    std::lock_guard guard(r.mutex);
    return r.session;
}

namespace windowserver {
void setWindows(std::optional<std::vector<WindowInfo>> windows) {
    std::lock_guard guard(recorded().mutex);
    recorded().windows = std::move(windows);
}
void setSecondsSinceLastEvent(double seconds) {
    std::lock_guard guard(recorded().mutex);
    recorded().idle = seconds;
    // Without clearing the source, the query would keep preferring it over the new figure.
    recorded().idleSource = nullptr;
}
// An empty function brings back the last fixed figure, which is left in place.
void setSecondsSinceLastEventSource(std::function<double()> source) {
    std::lock_guard guard(recorded().mutex);
    recorded().idleSource = std::move(source);
}
void setSessionDictionary(std::optional<ns::Value> dictionary) {
    std::lock_guard guard(recorded().mutex);
    recorded().session = std::move(dictionary);
}
// Returns to the initial state, in which the window list is unavailable rather than empty.
void reset() {
    std::lock_guard guard(recorded().mutex);
    recorded().windows.reset();
    recorded().idle = 0;
    recorded().idleSource = nullptr;
    recorded().session.reset();
}
} // namespace windowserver

} // namespace cg
