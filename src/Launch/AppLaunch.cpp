/*
 * Asks the workspace to open an application and, from the process it answers with, works out
 * whether that one was already running and still needs unhiding or pushing forward. `open` drives
 * the order yield, request, hand back through a replaceable System; the live one leads to
 * `request` here. The answer is filled in the workspace's completion and `open` passes it on to
 * the main queue. Start times read from /proc are turned into wall-clock dates, so they compare
 * with the moment of the request.
 */
#include "Launch/AppLaunch.h"

#include "AppKit/Application.h"
#include "AppKit/Workspace.h"
#include "Dispatch/Clock.h"
#include "Dispatch/Queue.h"
#include "Platform/BringForward.h"

#include <cerrno>
#include <charconv>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace corvane::AppLaunch {

std::string_view rawValue(Step step)
{
    switch (step) {
    case Step::yield:
        return "yield";
    case Step::request:
        return "request";
    case Step::handBack:
        return "hand-back";
    }
    return {};
}

std::optional<Step> stepFromRawValue(std::string_view raw)
{
    // Matching through rawValue keeps one spelling for both directions; a new step must also join
    // this list, or its text reads back as none.
    for (Step s : {Step::yield, Step::request, Step::handBack})
        if (rawValue(s) == raw)
            return s;
    return std::nullopt;
}

System System::live()
{
    System s;
    s.yield = [](const std::string& bundleID) { ns::Application::shared()->yieldActivation(bundleID); };
    // Qualified because a plain `request` here would name System's own member instead of the free
    // function.
    s.request = [](const ns::URL& app, AnswerHandler answer) { AppLaunch::request(app, std::move(answer)); };
    return s;
}

namespace {

ns::Date currentDate() { return ns::Date::fromUnix(dispatch::wallNow()); }

// Field 22 of /proc/<pid>/stat: the start in clock ticks since boot.
std::optional<unsigned long long> startTicks(std::int32_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    if (!in)
        return std::nullopt;
    const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold blanks and parentheses: the fields go on after the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    // What follows the name starts at field 3, so after twenty reads `field` holds field 22; a
    // shorter line gives none.
    for (int index = 3; index <= 22; ++index)
        if (!(fields >> field))
            return std::nullopt;
    unsigned long long ticks = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), ticks);
    if (ec != std::errc() || end != field.data() + field.size())
        return std::nullopt;
    return ticks;
}

} // namespace

std::optional<ns::Date> startTime(std::int32_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const auto ticks = startTicks(pid);
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    timespec boot{};
    if (!ticks || perSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0)
        return std::nullopt;
    // The start tick's end, placed on the process clock by its distance from now.
    const double sinceBoot = static_cast<double>(boot.tv_sec) + static_cast<double>(boot.tv_nsec) / 1e9;
    // At 100 ticks a second, tick 250 covers 2.50 to 2.51 s after boot and is taken as 2.51.
    const double startSinceBoot = static_cast<double>(*ticks + 1) / static_cast<double>(perSecond);
    // With 50 s since boot and the wall clock at 1000, a start at 2.51 lies 47.49 s back, at
    // 952.51.
    const double unix = dispatch::wallNow() - (sinceBoot - startSinceBoot);
    if (!(unix > 0))
        return std::nullopt;
    return ns::Date::fromUnix(unix);
}

bool bringsForward(const std::optional<ns::Date>& started, const ns::Date& requested, bool isActive, bool isTerminated)
{
    return started && started->secondsSinceReferenceDate < requested.secondsSinceReferenceDate && !isActive && !isTerminated;
}

void request(const ns::URL& app, AnswerHandler answer)
{
    ns::OpenConfiguration configuration;
    configuration.activates = true;
    configuration.promptsUserIfNeeded = true;
    const double noted = dispatch::now();
    // Taken before the open is sent, so a process this request launches starts later and does not
    // count as already running.
    const ns::Date requested = currentDate();
    ns::Workspace::shared()->openApplication(
        app, configuration,
        [noted, requested, answer = std::move(answer)](std::shared_ptr<ns::RunningApplication> running, std::optional<ns::Error> error) {
            Answer out;
            out.ms = (dispatch::now() - noted) * 1000;
            if (running)
                out.pid = running->processIdentifier();
            if (error) {
                out.error = error->domain + " " + error->localizedDescription();
                out.code = error->code;
            }
            if (running) {
                // Unhiding comes first, so the active state read below is the one after it.
                if (running->isHidden())
                    out.unhid = running->unhide();
                const auto started = startTime(running->processIdentifier());
                if (started)
                    out.wasRunning = started->secondsSinceReferenceDate < requested.secondsSinceReferenceDate;
                // A process launched by this very request is left alone; so is one whose start
                // could not be read.
                if (bringsForward(started, requested, running->isActive(), running->isTerminated()))
                    out.broughtForward = BringForward::process(running->processIdentifier());
            }
            if (answer)
                answer(out);
        });
}

std::vector<Step> open(const ns::URL& app, const std::optional<std::string>& bundleID, bool sends, const System& system,
                       const std::function<void()>& handBack, AnswerHandler answer)
{
    std::vector<Step> steps;
    if (sends) {
        if (bundleID) {
            if (system.yield)
                system.yield(*bundleID);
            // Recorded even when System has no yield function; without a bundle identifier neither
            // the call nor the step happens.
            steps.push_back(Step::yield);
        }
        if (system.request)
            system.request(app, [answer = std::move(answer)](const Answer& a) {
                // The answer is copied, since the reference need not outlive the workspace's
                // callback and the main queue runs this later.
                dispatch::main().async([answer, a] {
                    if (answer)
                        answer(a);
                });
            });
        steps.push_back(Step::request);
    }
    if (handBack)
        handBack();
    steps.push_back(Step::handBack);
    return steps;
}

} // namespace corvane::AppLaunch
