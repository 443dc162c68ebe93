/*
 * Turns a change into the flat dictionary that carries it, and back, with the case name under
 * "change" and the case's fields beside it. fromDictionary reads the name and hands the same
 * dictionary to decode, which checks the fields that case needs and builds the payload or returns
 * nothing. Going out, name() finds the text by the payload's variant index and a visitor adds the
 * fields. The two directions share keys but not code, so a new case or key has to be added to
 * both.
 */
#include "SettingsLink/SettingsChange.h"

#include <array>

#include "SettingsLink/SettingsReaders.h"
#include "SettingsLink/SettingsValues.h"

namespace corvane {

namespace {

// In the variant's order.
constexpr std::array<std::string_view, 11> caseNames{
    "toggle", "dockIcon", "closesAfter", "shortcut", "hotCorner", "openOn",
    "recording", "welcomeShown", "resetLayout", "welcomeCompleted", "open"};

// Merges the call operators of several lambdas into one visitor, so std::visit picks the lambda by
// payload type; a payload case without a lambda fails to compile.
template<class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template<class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

std::optional<SettingsChange> decode(std::string_view name, const ns::Value::Dictionary& d)
{
    using C = SettingsChange;
    if (name == "toggle") {
        const auto* key = entry(d, "key").stringValue();
        const auto sw = key ? settingsSwitch(*key) : std::nullopt;
        const auto on = readFlag(entry(d, "on"));
        if (!sw || !on)
            return std::nullopt;
        return C(C::Toggle{*sw, *on});
    }
    if (name == "dockIcon") {
        const auto* icon = entry(d, "icon").stringValue();
        if (!icon || !SettingsValues::isDockIcon(*icon))
            return std::nullopt;
        return C(C::DockIcon{*icon});
    }
    if (name == "closesAfter") {
        const auto& seconds = entry(d, "seconds");
        // Null is a valid value here, meaning never; a non-null value that readSeconds refuses
        // drops the change instead of falling back to never.
        if (seconds.isNull())
            return C(C::ClosesAfter{std::nullopt});
        const auto value = readSeconds(seconds, SettingsValues::closesAfterLower, SettingsValues::closesAfterUpper);
        if (!value)
            return std::nullopt;
        return C(C::ClosesAfter{*value});
    }
    if (name == "shortcut") {
        const auto keyCode = readInteger(entry(d, "keyCode"), -1, 127);
        const auto modifiers = readInteger(entry(d, "modifiers"), 0, 2147483647);
        // A single bit outside the mask rejects the shortcut rather than being masked off, and
        // that holds for key code -1 too.
        if (!keyCode || !modifiers || (*modifiers & ~SettingsValues::modifierMask) != 0)
            return std::nullopt;
        // Key code -1 stores 0 whatever valid modifiers came with it, so decoded "no shortcut"
        // changes compare equal.
        return C(C::Shortcut{*keyCode, *keyCode == -1 ? 0 : *modifiers});
    }
    if (name == "hotCorner") {
        const auto& corner = entry(d, "corner");
        if (corner.isNull())
            return C(C::HotCorner{std::nullopt});
        const auto* text = corner.stringValue();
        if (!text || !SettingsValues::isHotCorner(*text))
            return std::nullopt;
        return C(C::HotCorner{*text});
    }
    if (name == "openOn") {
        // In this case "on" is a text such as "dock", not the flag it is for toggle and recording.
        const auto* on = entry(d, "on").stringValue();
        if (!on)
            return std::nullopt;
        auto parsed = SettingsOpenOn::parse(*on, entry(d, "display"));
        if (!parsed)
            return std::nullopt;
        return C(C::OpenOn{std::move(*parsed)});
    }
    if (name == "recording") {
        const auto on = readFlag(entry(d, "on"));
        if (!on)
            return std::nullopt;
        return C(C::Recording{*on});
    }
    if (name == "welcomeShown") {
        // The upper bound is the largest unsigned 32-bit number; 0 is refused.
        const auto display = readInteger(entry(d, "display"), 1, 4294967295LL);
        if (!display)
            return std::nullopt;
        return C(C::WelcomeShown{*display});
    }
    if (name == "resetLayout")
        return C(C::ResetLayout{});
    if (name == "welcomeCompleted")
        return C(C::WelcomeCompleted{});
    if (name == "open")
        return C(C::Open{});
    return std::nullopt;
}

} // namespace

std::string_view SettingsChange::name() const
{
    // The index is the case's position in Payload: ClosesAfter is third, so index 2 gives
    // "closesAfter". Reordering Payload without caseNames would send a change under another case's
    // name, while decode matches its own literals.
    return caseNames[payload.index()];
}

ns::Value::Dictionary SettingsChange::dictionary() const
{
    ns::Value::Dictionary d{{"change", ns::Value(name())}};
    std::visit(Overloaded{
                   [&](const Toggle& c) {
                       d.emplace("key", ns::Value(rawValue(c.key)));
                       d.emplace("on", ns::Value(c.on));
                   },
                   [&](const DockIcon& c) { d.emplace("icon", ns::Value(c.icon)); },
                   [&](const ClosesAfter& c) {
                       // Never is written by leaving the entry out, and decode reads a null
                       // "seconds" as never.
                       if (c.seconds)
                           d.emplace("seconds", ns::Value(*c.seconds));
                   },
                   [&](const Shortcut& c) {
                       d.emplace("keyCode", ns::Value(c.keyCode));
                       d.emplace("modifiers", ns::Value(c.modifiers));
                   },
                   [&](const HotCorner& c) {
                       if (c.corner)
                           d.emplace("corner", ns::Value(*c.corner));
                   },
                   [&](const OpenOn& c) {
                       d.emplace("on", ns::Value(c.on.text()));
                       // Filled only for a named display; the other kinds send just the text.
                       if (auto display = c.on.displayDictionary())
                           d.emplace("display", ns::Value(std::move(*display)));
                   },
                   [&](const Recording& c) { d.emplace("on", ns::Value(c.on)); },
                   [&](const WelcomeShown& c) { d.emplace("display", ns::Value(c.display)); },
                   [](const ResetLayout&) {},
                   [](const WelcomeCompleted&) {},
                   [](const Open&) {},
               },
               payload);
    return d;
}

std::optional<SettingsChange> SettingsChange::fromDictionary(const ns::Value::Dictionary& dictionary)
{
    const auto* name = entry(dictionary, "change").stringValue();
    if (!name)
        return std::nullopt;
    return decode(*name, dictionary);
}

} // namespace corvane
