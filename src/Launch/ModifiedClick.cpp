/*
 * Decides what a click with modifier keys does and which application to hide for it. `Keys`
 * reduces event flags to its own bits, `action` chooses from them, and `hide` then picks a target
 * from the clicked and front applications. These are pure functions; LaunchHide::perform does the
 * hiding.
 */
#include "Launch/ModifiedClick.h"

#include <array>
#include <utility>

namespace corvane::ModifiedClick {

namespace {

// The platform's event modifier flags.
constexpr std::uint64_t commandFlag = 0x100000;
constexpr std::uint64_t optionFlag = 0x80000;
constexpr std::uint64_t controlFlag = 0x40000;
constexpr std::uint64_t shiftFlag = 0x20000;

// Both directions of the word lookup read this table, so the words must differ; the array's size
// has to grow with a new action.
constexpr std::array<std::pair<Action, std::string_view>, 5> actionWords{{
    {Action::open, "open"},
    {Action::reveal, "reveal"},
    {Action::openHidingFront, "open-hide-front"},
    {Action::openHidingOthers, "open-hide-others"},
    {Action::menu, "menu"},
}};

} // namespace

Keys Keys::fromModifierFlags(std::uint64_t flags)
{
    int raw = 0;
    if (flags & commandFlag)
        raw |= command;
    if (flags & optionFlag)
        raw |= option;
    if (flags & controlFlag)
        raw |= control;
    if (flags & shiftFlag)
        raw |= shift;
    return Keys(raw);
}

std::string Keys::words() const
{
    // Fixes the order of the words whatever the bits: command with shift gives "shift+cmd".
    static constexpr std::array<std::pair<int, const char*>, 4> order{{
        {control, "ctrl"}, {option, "opt"}, {shift, "shift"}, {command, "cmd"}}};
    std::string out;
    for (const auto& [key, word] : order) {
        if (!contains(key))
            continue;
        if (!out.empty())
            out += '+';
        out += word;
    }
    return out;
}

std::string_view rawValue(Action action)
{
    for (const auto& [a, word] : actionWords)
        if (a == action)
            return word;
    return {};
}

std::optional<Action> actionFromRawValue(std::string_view raw)
{
    for (const auto& [a, word] : actionWords)
        if (word == raw)
            return a;
    return std::nullopt;
}

std::string_view Hide::word() const
{
    // The word tells whether the front process is known; for a plain "front" perform hides
    // nothing.
    if (const auto* f = std::get_if<FrontApp>(&value))
        return f->pid ? "front-read" : "front";
    if (std::holds_alternative<ClickedItself>(value))
        return "clicked-itself";
    if (std::holds_alternative<Others>(value))
        return "others";
    return "none";
}

std::optional<Action> action(Keys keys, Kind kind, Way way)
{
    const bool app = kind == Kind::app;
    const bool click = way == Way::click;
    // Tested first, so control wins over the other keys; shift plays no part in the choice.
    if (keys.contains(Keys::control))
        return click ? std::optional(Action::menu) : std::nullopt;
    const bool command = keys.contains(Keys::command);
    const bool option = keys.contains(Keys::option);
    if (!command && !option)
        return Action::open;
    if (command && !option) {
        if (app)
            return Action::reveal;
        return click ? std::optional(Action::open) : std::nullopt;
    }
    if (option && !command)
        return app ? Action::openHidingFront : Action::open;
    if (app)
        return Action::openHidingOthers;
    return click ? std::optional(Action::open) : std::nullopt;
}

Hide hide(Action action, const std::optional<std::string>& clicked, const std::optional<Front>& front, std::int32_t own)
{
    switch (action) {
    case Action::openHidingFront:
        // No usable front: the result keeps its kind but has no process.
        if (!front || front->pid == own)
            return Hide::front(std::nullopt);
        // Needs its own kind, because perform leaves the front alone when it is the process just
        // opened. An identifier missing on either side counts as a different app.
        if (clicked && front->bundleID && *clicked == *front->bundleID)
            return Hide::clickedItself(front->pid);
        return Hide::front(front->pid);
    case Action::openHidingOthers:
        return Hide::others();
    case Action::open:
    case Action::reveal:
    case Action::menu:
        break;
    }
    return Hide::none();
}

} // namespace corvane::ModifiedClick
