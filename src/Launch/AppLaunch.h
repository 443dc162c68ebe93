#pragma once
// Opens an application through the workspace and reports what happened: which process
// answered, whether it was already running, whether it had to be unhidden or brought to the
// front, and how long the open took. Keeps nothing between calls.

#include "Foundation/URL.h"
#include "Foundation/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::AppLaunch {

struct Answer {
    // The process the workspace answered with; none when it gave none.
    std::optional<std::int32_t> pid;
    // The workspace's error as its domain, a blank and its localised description.
    std::optional<std::string> error;
    std::optional<std::int64_t> code;
    // From the request to the workspace's answer, on the media clock.
    double ms = 0;
    // The application was hidden and unhiding it succeeded.
    bool unhid = false;
    // The application was already running, stayed behind, and bringing it forward succeeded.
    bool broughtForward = false;
    // Its process started before the request; none without a process or a readable start.
    std::optional<bool> wasRunning;
};

enum class Step { yield, request, handBack };
// "yield", "request", "hand-back"; any other text makes no step.
std::string_view rawValue(Step step);
std::optional<Step> stepFromRawValue(std::string_view raw);

using AnswerHandler = std::function<void(const Answer&)>;

// The system calls an open goes through, replaceable by callers and tests.
struct System {
    std::function<void(const std::string& bundleID)> yield;
    std::function<void(const ns::URL& app, AnswerHandler answer)> request;

    // Yields the shared application's activation to the bundle; requests with `request` below.
    static System live();
};

// Opens the bundle with activation (prompting the user when needed). Any thread; `answer` runs
// once on the workspace's completion queue, which need not be the main thread.
void request(const ns::URL& app, AnswerHandler answer);

// Yields activation to the app (when its identifier is known), requests the open (when
// `sends`), then calls `handBack` synchronously, always. `answer` runs on the main queue.
// Gives the steps taken, in order.
std::vector<Step> open(const ns::URL& app, const std::optional<std::string>& bundleID, bool sends, const System& system,
                       const std::function<void()>& handBack, AnswerHandler answer);

// When the process started, on the process clock; none for no such process. The kernel counts
// starts in clock ticks, so this is the end of the start's tick: a process read as started
// before a moment surely was.
std::optional<ns::Date> startTime(std::int32_t pid);

// Whether a running application must be brought forward by hand: it started before the
// request and is neither active nor terminated.
bool bringsForward(const std::optional<ns::Date>& started, const ns::Date& requested, bool isActive, bool isTerminated);

} // namespace corvane::AppLaunch
