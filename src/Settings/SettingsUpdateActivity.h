#pragma once
// The software-update activity the About header hands its update button: what is under way,
// with the download's share received and a failure's message. The About header names it
// SettingsAppHeader::Activity.

#include <optional>
#include <string>

namespace corvane {

struct SettingsUpdateActivity {
    enum class Kind { idle, checking, upToDate, downloading, preparing, ready, installing, failed, updateFailed };

    Kind kind = Kind::idle;
    // downloading only: the share received (0…1); absent while the expected length is unknown.
    std::optional<double> progress;
    // failed and updateFailed only: the message to show.
    std::string reason;

    static SettingsUpdateActivity idle() { return {}; }
    static SettingsUpdateActivity checking() { return {Kind::checking, std::nullopt, {}}; }
    static SettingsUpdateActivity upToDate() { return {Kind::upToDate, std::nullopt, {}}; }
    static SettingsUpdateActivity downloading(std::optional<double> progress) { return {Kind::downloading, progress, {}}; }
    static SettingsUpdateActivity preparing() { return {Kind::preparing, std::nullopt, {}}; }
    static SettingsUpdateActivity ready() { return {Kind::ready, std::nullopt, {}}; }
    static SettingsUpdateActivity installing() { return {Kind::installing, std::nullopt, {}}; }
    static SettingsUpdateActivity failed(std::string reason) { return {Kind::failed, std::nullopt, std::move(reason)}; }
    static SettingsUpdateActivity updateFailed(std::string reason) {
        return {Kind::updateFailed, std::nullopt, std::move(reason)};
    }

    // The update button shows its spinner exactly for these.
    bool isBusy() const {
        return kind == Kind::downloading || kind == Kind::checking || kind == Kind::preparing || kind == Kind::installing;
    }
    // How long the owner waits before setting the activity back to idle.
    std::optional<double> idleAfter() const {
        if (kind == Kind::failed || kind == Kind::updateFailed) return 4.0;
        if (kind == Kind::upToDate) return 2.0;
        return std::nullopt;
    }

    friend bool operator==(const SettingsUpdateActivity& a, const SettingsUpdateActivity& b) {
        if (a.kind != b.kind) return false;
        if (a.kind == Kind::downloading) return a.progress == b.progress;
        if (a.kind == Kind::failed || a.kind == Kind::updateFailed) return a.reason == b.reason;
        return true;
    }
};

} // namespace corvane
