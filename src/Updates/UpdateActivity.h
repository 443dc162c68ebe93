#pragma once
// What the About header shows of an update: the driver reports one through `onActivity`.
// `failed` ends a check, `updateFailed` an update; the reason is the sentence to show.

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

struct UpdateActivity {
    enum class Kind : std::uint8_t { failed, downloading, updateFailed, idle, checking, upToDate, preparing, ready, installing };
    Kind kind = Kind::idle;
    std::string reason;               // failed, updateFailed
    std::optional<double> progress;   // downloading: 0...1, or none while the length is unknown

    static UpdateActivity failed(std::string reason) { return {Kind::failed, std::move(reason), std::nullopt}; }
    static UpdateActivity downloading(std::optional<double> progress) { return {Kind::downloading, {}, progress}; }
    static UpdateActivity updateFailed(std::string reason) { return {Kind::updateFailed, std::move(reason), std::nullopt}; }
    static UpdateActivity of(Kind kind) { return {kind, {}, std::nullopt}; }

    friend bool operator==(const UpdateActivity&, const UpdateActivity&) = default;
};

} // namespace corvane
