/*
 * Collects the badge texts of running apps and reports them by the app's path in the library. A
 * timer on a background queue asks Launch Services for each regular app's status label and passes
 * the result to the main thread when it differs from the last poll; there it is compared once more
 * before onChange is called. The reader holds what both threads use, under a lock, while the
 * labels and counts belong to the main thread. The library has to be set for any label to be
 * matched, and polling starts only when both private calls are found.
 */
#include "Badges/AppBadges.h"

#include "AppKit/Workspace.h"
#include "Dispatch/Clock.h"
#include "Dispatch/Lock.h"
#include "Dispatch/MainLoop.h"
#include "Foundation/Value.h"
#include "Platform/OnceKept.h"
#include "Platform/Tuning.h"
#include "Private/Resolver/Resolver.h"
#include "QuartzCore/MediaTime.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <mutex>

namespace corvane {

namespace {

// The calls as the stand-in exports them: serial numbers and items are property-list values
// that the caller owns.
using CreateASN = ns::Value* (*)(const void* allocator, pid_t pid);
using CopyInformationItem = ns::Value* (*)(std::int32_t session, const ns::Value* asn, const char* item);

constexpr const char* launchServicesPath = "/System/Library/Frameworks/CoreServices.framework/CoreServices";
constexpr std::int32_t defaultSession = -2;
// The largest number of nine digits, which is also the most that badgeCount can return for one
// text.
constexpr std::int64_t badgeCeiling = 999999999;

struct LaunchServicesBadgeCalls {
    CreateASN createASN = nullptr;
    CopyInformationItem copyItem = nullptr;
};

// Looked up once per process (tests forget them), asked from the main thread and the badge
// queue.
OnceKept<LaunchServicesBadgeCalls>& badgeCalls()
{
    static auto* const kept = new OnceKept<LaunchServicesBadgeCalls>;
    return *kept;
}

LaunchServicesBadgeCalls resolveLaunchServicesBadgeCalls()
{
    return badgeCalls().get([] {
        LaunchServicesBadgeCalls found;
        const priv::Library library = priv::open(launchServicesPath);
        auto create = library.function<CreateASN>("_LSASNCreateWithPid");
        auto copy = library.function<CopyInformationItem>("_LSCopyApplicationInformationItem");
        // The two calls are useful only together, so both are stored or neither is.
        if (create && copy) {
            found.createASN = create;
            found.copyItem = copy;
        }
        return found;
    });
}

// A changed user default takes effect in a new process.
double pollInterval()
{
    static const Tuning::Kept seconds("badgePollInterval", 1.5, {0.25, 60});
    return seconds.get();
}

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::optional<std::string> numberText(const ns::Value& value)
{
    // The kind is checked as well, so a value that merely converts to an integer is not printed as
    // one.
    if (auto i = value.integerValue(); i && value.kind() == ns::Value::Kind::integer)
        return std::to_string(*i);
    if (value.kind() == ns::Value::Kind::real) {
        const double d = *value.numberAsDouble();
        char buffer[64];
        // Without a precision this writes the shortest text that reads back as the same number:
        // 3.0 becomes "3" and 2.5 stays "2.5". That is far shorter than the buffer.
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
        if (ec == std::errc())
            return std::string(buffer, end);
    }
    return std::nullopt;
}

struct RunningLabels {
    AppBadges::Labels labels;
    int running = 0;
};

RunningLabels readRunningLabels(const AppBadges::Labels& library)
{
    // The library maps path to identifier and is turned round here for the lookup. When two paths
    // share an identifier, the one visited last gets the badge.
    std::map<std::string, std::string> byIdentifier;
    for (const auto& [path, identifier] : library)
        if (!identifier.empty())
            byIdentifier[identifier] = path;
    RunningLabels out;
    for (const auto& app : ns::Workspace::shared()->runningApplications()) {
        if (app->activationPolicy() != ns::ActivationPolicy::regular)
            continue;
        // Counted before the label is read, so the number covers regular apps without a badge too.
        ++out.running;
        auto text = AppBadges::readStatusLabel(app->processIdentifier());
        // Texts that do not start with a positive number are dropped here: "0" or a lone dot never
        // becomes a label.
        if (!text || !AppBadges::hasBadgeCount(*text))
            continue;
        if (app->bundleIdentifier()) {
            // setLibrary stores the identifiers in lower case, so the running app's has to be
            // lowered too or the lookup would miss.
            if (auto it = byIdentifier.find(lowered(*app->bundleIdentifier())); it != byIdentifier.end()) {
                out.labels[it->second] = *text;
                continue;
            }
        }
        // The path is the second way to match, for apps with no identifier or one that the library
        // does not list.
        if (!app->bundleURL())
            continue;
        std::error_code ec;
        // Links are resolved so that an app started through one is looked up under its real path.
        // The error code form keeps a file-system failure from throwing, and the app is then
        // skipped.
        const auto resolved = std::filesystem::weakly_canonical(app->bundleURL()->path(), ec);
        if (ec)
            continue;
        if (library.count(resolved.string()))
            out.labels[resolved.string()] = *text;
    }
    return out;
}

} // namespace

// The state shared with the badge queue.
class AppBadges::Reader final {
public:
    void setLibrary(Labels library)
    {
        std::lock_guard lock(lock_);
        library_ = std::move(library);
    }

    // One poll, on the badge queue: the labels when they changed (always when forced).
    std::optional<Labels> poll(bool force)
    {
        Labels library;
        {
            // The library is copied so that the slow reading runs without the lock, and setLibrary
            // on another thread does not wait for a whole poll.
            std::lock_guard lock(lock_);
            library = library_;
        }
        const std::uint64_t start = dispatch::uptimeNanoseconds();
        RunningLabels read = readRunningLabels(library);
        {
            std::lock_guard lock(lock_);
            ++reads_;
            running_ = read.running;
            ms_ = static_cast<double>(dispatch::uptimeNanoseconds() - start) / 1e6;
        }
        // Compared with the last poll and not with what the main thread shows. An unforced poll
        // with equal labels sends nothing, which saves waking the main thread on each tick.
        if (!force && last_ && *last_ == read.labels)
            return std::nullopt;
        last_ = read.labels;
        return std::move(read.labels);
    }

    void fill(Stats& stats) const
    {
        std::lock_guard lock(lock_);
        stats.reads = reads_;
        stats.running = running_;
        stats.readMs = ms_;
    }

private:
    mutable dispatch::Lock lock_;  // guards everything below except last_
    Labels library_;
    int reads_ = 0;
    int running_ = 0;
    double ms_ = 0;
    std::optional<Labels> last_;  // the badge queue's alone
};

std::shared_ptr<AppBadges> AppBadges::make() { return std::make_shared<AppBadges>(); }

AppBadges::AppBadges() : reader_(std::make_shared<Reader>()) {}

AppBadges::~AppBadges()
{
    // The timer's handler holds only a weak reference, so this can run while polling is on;
    // cancelling ends the ticks.
    if (timer_)
        timer_->cancel();
}

dispatch::Queue& AppBadges::queue()
{
    // One queue serves all instances and is never destroyed. State marked as the badge queue's
    // alone has no lock and relies on being touched only here.
    static auto* const q = new dispatch::Queue("gg.velk.corvane.badges", dispatch::QoS::utility);
    return *q;
}

void AppBadges::forgetForTesting() { badgeCalls().forget(); }

bool AppBadges::isAvailable()
{
    const auto calls = resolveLaunchServicesBadgeCalls();
    return calls.createASN && calls.copyItem;
}

AppBadges::Stats AppBadges::stats() const
{
    // The reader's numbers are copied under its lock, but the labels and counts are read without
    // one, so this belongs on the main thread.
    Stats out;
    reader_->fill(out);
    out.labelled = static_cast<int>(labels_.size());
    out.firstLandMs = counts_.firstLandMs;
    out.changes = counts_.changes;
    out.isPolling = counts_.isPolling;
    return out;
}

void AppBadges::setLibrary(const std::vector<std::pair<std::string, std::optional<std::string>>>& apps)
{
    Labels library;
    // An app without an identifier is kept with an empty one. It is left out of the lookup by
    // identifier but can still be matched by its path.
    for (const auto& [path, identifier] : apps)
        library[path] = identifier ? lowered(*identifier) : std::string();
    reader_->setLibrary(std::move(library));
}

void AppBadges::setBadgePolling(bool on)
{
    dispatch::assertMain();
    if (on == counts_.isPolling)
        return;
    // Checked before isPolling is set, so where the calls are missing the flag stays false and
    // stats do not claim a running poll.
    if (!isAvailable())
        return;
    counts_.isPolling = on;
    if (timer_) {
        timer_->cancel();
        timer_.reset();
    }
    if (!on)
        return;
    // The time serves twice: as the start for measuring the first result, and as the mark that
    // tells this start of polling from an earlier one.
    const double opened = ca::currentMediaTime();
    openedAt_ = opened;
    counts_.firstLandMs.reset();

    const double interval = pollInterval();
    std::weak_ptr<AppBadges> weak = weak_from_this();
    // The first poll after a start is forced, so a result reaches the main thread and can be timed
    // even if the labels are the same as before the pause.
    auto first = std::make_shared<bool>(true);  // the badge queue's alone
    // onPoll is copied in here and runs on the badge queue. A callback assigned later takes effect
    // at the next start of polling.
    timer_ = dispatch::TimerSource::make(queue(), [weak, reader = reader_, onPoll = onPoll, first, opened] {
        if (onPoll)
            onPoll();
        const bool forced = *first;
        *first = false;
        auto labels = reader->poll(forced);
        if (!labels)
            return;
        std::optional<double> start = forced ? std::optional(opened) : std::nullopt;
        dispatch::main().async([weak, labels = std::move(*labels), start]() mutable {
            // Labels that arrive after the object is gone are dropped.
            if (auto self = weak.lock())
                self->applyLabels(std::move(labels), start);
        });
    });
    // A tenth of the interval, cut to thousandths: 1.5 gives 0.15 and 0.256 gives 0.025. The
    // leeway lets the system move a tick to share a wake-up.
    const double leeway = std::trunc(interval * 100) / 1000;
    timer_->schedule(0, interval, leeway);
    timer_->resume();
}

void AppBadges::pollNow()
{
    std::weak_ptr<AppBadges> weak = weak_from_this();
    // Runs on the same queue as the timer, so the two polls do not overlap. It is forced, works
    // with polling off, and passes no start time, so it leaves the first-result time alone.
    queue().async([weak, reader = reader_] {
        auto labels = reader->poll(true);
        if (!labels)
            return;
        dispatch::main().async([weak, labels = std::move(*labels)]() mutable {
            if (auto self = weak.lock())
                self->applyLabels(std::move(labels), std::nullopt);
        });
    });
}

void AppBadges::applyLabels(Labels labels, std::optional<double> openedAt)
{
    // Comparing doubles exactly is right here, since the value is the same one carried through the
    // poll. A result from an earlier start does not match, and the reset makes the time be taken
    // once. This comes before the equality test so that unchanged labels are timed too.
    if (openedAt && openedAt_ && *openedAt == *openedAt_) {
        counts_.firstLandMs = (ca::currentMediaTime() - *openedAt) * 1000;
        openedAt_.reset();
    }
    if (labels == labels_)
        return;
    // Stored before onChange is called, so the callback already sees the new labels and count.
    labels_ = std::move(labels);
    ++counts_.changes;
    if (onChange)
        onChange();
}

std::optional<std::string> AppBadges::readStatusLabel(std::int32_t pid)
{
    const auto calls = resolveLaunchServicesBadgeCalls();
    if (!calls.createASN || !calls.copyItem)
        return std::nullopt;
    // Both calls return values that the caller owns, and the unique pointers free them on every
    // way out.
    const std::unique_ptr<ns::Value> asn(calls.createASN(nullptr, pid));
    if (!asn)
        return std::nullopt;
    const std::unique_ptr<ns::Value> item(calls.copyItem(defaultSession, asn.get(), "StatusLabel"));
    if (!item || !item->dictionaryValue())
        return std::nullopt;
    const ns::Value* label = item->find("label");
    if (!label)
        return std::nullopt;
    // A text is returned as it stands and a number is turned into text; a label of another kind
    // gives nothing.
    if (const std::string* text = label->stringValue())
        return *text;
    return numberText(*label);
}

// Reads the number at the start of the text, after spaces and tabs: " 12 new" gives 12, while "new
// 12" and an empty text give nothing.
std::optional<std::int64_t> AppBadges::badgeCount(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 0)
        return std::nullopt;
    std::int64_t value = 0;
    // Stopping at nine digits keeps the value at 999999999 or less, so neither this loop nor a
    // later sum can overflow.
    for (std::size_t i = 0; i < std::min<std::size_t>(digits, 9); ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

bool AppBadges::hasBadgeCount(std::string_view text)
{
    const auto count = badgeCount(text);
    return count && *count > 0;
}

// Adds up the positive counts and passes over texts without one: "3", "new" and "12 new" give
// "15".
std::optional<std::string> AppBadges::folderBadgeText(const std::vector<std::string>& texts)
{
    std::int64_t sum = 0;
    for (const auto& text : texts) {
        const auto count = badgeCount(text);
        // Capped at each step, so the sum stays within the ceiling however many texts there are.
        if (count && *count > 0)
            sum = std::min(sum + *count, badgeCeiling);
    }
    // A folder with nothing to count gets no badge instead of a "0".
    if (sum <= 0)
        return std::nullopt;
    return std::to_string(sum);
}

} // namespace corvane
