#pragma once
// Other applications' Dock badges: every running regular application's badge text is read from
// LaunchServices on a background queue at a fixed interval, only texts that start with a
// positive number are kept, keyed by the application's path in the launcher's library, and a
// new set reaches the main thread only when something changed (and always on the first tick
// after polling starts). Without the private LaunchServices calls polling never starts.

#include "Dispatch/Queue.h"
#include "Dispatch/TimerSource.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

class AppBadges final : public std::enable_shared_from_this<AppBadges> {
public:
    using Labels = std::map<std::string, std::string>;

    struct Stats {
        int reads = 0;      // polls by the reader since it was made, timed and immediate
        int running = 0;    // regular applications seen by the last poll
        int labelled = 0;   // entries now in `labels`
        double readMs = 0;  // duration of the last poll
        // From the last start of polling until its first result was applied; none until then.
        std::optional<double> firstLandMs;
        int changes = 0;
        bool isPolling = false;
    };

    static std::shared_ptr<AppBadges> make();

    // Badge text by application path.
    const Labels& labels() const { return labels_; }
    // After `labels` changed, on the main thread.
    std::function<void()> onChange;
    // At the start of every timed poll, on the badge queue; the value when polling starts is used.
    std::function<void()> onPoll;

    Stats stats() const;
    // Whether both private calls were found (looked up once per process).
    static bool isAvailable();
    // Tests: the private calls are looked up again on next use.
    static void forgetForTesting();
    // The poll timer while polling, for tests to read its schedule.
    std::shared_ptr<const dispatch::TimerSource> pollTimer() const { return timer_; }

    // The launcher's applications as (path, bundle identifier); a later duplicate path wins.
    void setLibrary(const std::vector<std::pair<std::string, std::optional<std::string>>>& apps);
    void setBadgePolling(bool on);
    // One immediate poll outside the timer; its labels are applied whatever they are.
    void pollNow();

    // The badge text of a process, or none.
    static std::optional<std::string> readStatusLabel(std::int32_t pid);
    // The number at the start of a badge text (at most nine digits are read), or none.
    static std::optional<std::int64_t> badgeCount(std::string_view text);
    static bool hasBadgeCount(std::string_view text);
    // The sum of a folder's badges, capped at 999999999; none when nothing counts.
    static std::optional<std::string> folderBadgeText(const std::vector<std::string>& texts);

    // The badge queue ("gg.velk.corvane.badges", utility): work queued here runs after the polls
    // queued before it.
    static dispatch::Queue& queue();

    class Reader;
    AppBadges();
    // Cancels the poll timer: nothing polls for a gone owner.
    ~AppBadges();

private:
    void applyLabels(Labels labels, std::optional<double> openedAt);

    Labels labels_;
    Stats counts_;
    std::shared_ptr<Reader> reader_;
    std::shared_ptr<dispatch::TimerSource> timer_;
    std::optional<double> openedAt_;
};

} // namespace corvane
