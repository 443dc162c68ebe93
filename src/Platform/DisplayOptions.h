#pragma once
// The system's four accessibility display options, with an override (`standIn`) that replaces
// the system's values everywhere, and an in-process announcement whenever the effective options
// change. The statics belong to the main thread; the instance shortcuts of the same names are
// the fields, so the static shortcuts carry the prefix `current`.

#include <optional>

namespace corvane {

struct DisplayOptions {
    bool reduceMotion = false;
    bool reduceTransparency = false;
    bool increaseContrast = false;
    bool differentiateWithoutColor = false;

    static constexpr const char* didChange = "gg.velk.corvane.displayOptionsDidChange";

    // The effective options: the override when set, else the system's as last read.
    static DisplayOptions current();
    static bool currentReduceMotion() { return current().reduceMotion; }
    static bool currentReduceTransparency() { return current().reduceTransparency; }
    static bool currentIncreaseContrast() { return current().increaseContrast; }
    static bool isStoodIn();
    // A value sets the override, nullopt clears it; announces only when the effective options change.
    static void standIn(std::optional<DisplayOptions> options);
    // The system's options read now, past the store and the override.
    static DisplayOptions readSystem();
    // Tests: the system's options are read again, as after a change announced by the workspace
    // (a workspace reset for tests announces nothing).
    static void rereadSystemForTesting();

    friend bool operator==(const DisplayOptions&, const DisplayOptions&) = default;
};

} // namespace corvane
