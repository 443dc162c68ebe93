#pragma once
// What a click or key press on an app or folder means with modifier keys held, and which
// other applications to hide when the chosen action opens while hiding. Pure rules: no state,
// no side effects. The text forms serve logs and settings.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <variant>

namespace corvane::ModifiedClick {

// An option set over the raw values command 1, option 2, control 4, shift 8.
struct Keys {
    static constexpr int command = 1;
    static constexpr int option = 2;
    static constexpr int control = 4;
    static constexpr int shift = 8;

    int rawValue = 0;

    constexpr Keys() = default;
    constexpr explicit Keys(int raw) : rawValue(raw & (command | option | control | shift)) {}
    // From the platform's event modifier flags; caps lock, function, numeric pad and the
    // other flags are ignored.
    static Keys fromModifierFlags(std::uint64_t flags);

    constexpr bool contains(int key) const { return (rawValue & key) != 0; }
    // Only command and option kept.
    Keys dockMask() const { return Keys(rawValue & (command | option)); }
    // "ctrl", "opt", "shift", "cmd" for the keys present, in that order, joined by "+".
    std::string words() const;

    friend bool operator==(Keys, Keys) = default;
};

enum class Kind { app, folder };
enum class Way { click, key };

enum class Action { open, reveal, openHidingFront, openHidingOthers, menu };
// "open", "reveal", "open-hide-front", "open-hide-others", "menu"; any other text is no action.
std::string_view rawValue(Action action);
std::optional<Action> actionFromRawValue(std::string_view raw);

// The application that was in front.
struct Front {
    std::int32_t pid = 0;
    std::optional<std::string> bundleID;
    friend bool operator==(const Front&, const Front&) = default;
};

// What to hide after an open.
struct Hide {
    // Hide the application that was in front; its process when known.
    struct FrontApp {
        std::optional<std::int32_t> pid;
        friend bool operator==(const FrontApp&, const FrontApp&) = default;
    };
    // The app clicked is the one in front: hide that process.
    struct ClickedItself {
        std::int32_t pid = 0;
        friend bool operator==(const ClickedItself&, const ClickedItself&) = default;
    };
    struct None {
        friend bool operator==(const None&, const None&) = default;
    };
    // Hide every other application.
    struct Others {
        friend bool operator==(const Others&, const Others&) = default;
    };

    std::variant<FrontApp, ClickedItself, None, Others> value = None{};

    static Hide front(std::optional<std::int32_t> pid) { return {FrontApp{pid}}; }
    static Hide clickedItself(std::int32_t pid) { return {ClickedItself{pid}}; }
    static Hide none() { return {None{}}; }
    static Hide others() { return {Others{}}; }

    // "front-read" (front with a process), "front", "clicked-itself", "none", "others".
    std::string_view word() const;

    friend bool operator==(const Hide&, const Hide&) = default;
};

// The action for the keys held on an app or folder, by click or key; none when the event is
// not an open at all. Shift never matters.
std::optional<Action> action(Keys keys, Kind kind, Way way);

// What the action hides, given the clicked app's bundle identifier, the application that was
// in front and the launcher's own process.
Hide hide(Action action, const std::optional<std::string>& clicked, const std::optional<Front>& front, std::int32_t own);

} // namespace corvane::ModifiedClick
