#pragma once
// The update window's state: the phase of the update, the release on offer, the failure texts
// and the current step's progress, with the way back from the window's buttons to the update
// driver. The driver is the only writer; views follow it through observers. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Value.h"
#include "Updates/UpdateReleaseNotes.h"

namespace corvane {

class UpdatePromptModel final {
public:
    enum class Phase : std::uint8_t { available, downloading, extracting, readyToInstall, installing, failed };
    enum class Action : std::uint8_t { install, remindLater, cancel, acknowledge };

    struct Release {
        std::string version;  // display version
        std::string build;
        std::optional<ns::Date> date;
        UpdateReleaseNotes notes;
        friend bool operator==(const Release&, const Release&) = default;
    };

    // What an observer is told: the phase changed (with the phase before), the release or a
    // failure text changed, or the progress changed.
    struct Change {
        enum class Kind : std::uint8_t { phase, content, progress };
        Kind kind = Kind::content;
        Phase from = Phase::available;  // phase only

        static Change phase(Phase from) { return {Kind::phase, from}; }
        static Change content() { return {Kind::content, Phase::available}; }
        static Change progress() { return {Kind::progress, Phase::available}; }

        friend bool operator==(const Change& a, const Change& b)
        {
            return a.kind == b.kind && (a.kind != Kind::phase || a.from == b.from);
        }
    };

    using Observer = std::function<void(Change)>;

private:
    struct Token {
        explicit Token() = default;
    };

public:
    explicit UpdatePromptModel(Token) {}
    static std::shared_ptr<UpdatePromptModel> make();

    Phase phase() const { return phase_; }
    const std::optional<Release>& release() const { return release_; }
    const std::string& message() const { return message_; }
    const std::string& detail() const { return detail_; }
    std::optional<double> progress() const { return progress_; }

    // Each write stores the value, then tells every observer when it differs from the old one.
    void setPhase(Phase phase);
    void setRelease(std::optional<Release> release);
    void setMessage(std::string message);
    void setDetail(std::string detail);
    // A number that is not a number always counts as a change.
    void setProgress(std::optional<double> progress);

    // Whether the window shows the release notes: a release is set and the update has not failed.
    bool showsChangelog() const;

    // Set by the driver; the views call it with the action of a pressed button.
    std::function<void(Action)> perform = [](Action) {};
    // Appended to by views (each holding itself weakly), never removed; called in order,
    // synchronously, after the new value is stored.
    std::vector<Observer> observers;

private:
    void notify(Change change);

    Phase phase_ = Phase::available;
    std::optional<Release> release_;
    std::string message_;
    std::string detail_;
    std::optional<double> progress_;
};

} // namespace corvane
