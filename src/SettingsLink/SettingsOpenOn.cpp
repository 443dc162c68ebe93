/*
 * Converts the opening place to and from its text and optional display dictionary. parse settles
 * the three plain kinds from the text alone and reads the dictionary only for "display", which
 * text() and displayDictionary() write as a pair.
 */
#include "SettingsLink/SettingsOpenOn.h"

#include "Foundation/Strings.h"
#include "SettingsLink/SettingsReaders.h"

namespace corvane {

SettingsOpenOn SettingsOpenOn::display(std::string uuid, std::string name)
{
    return {Kind::display, std::move(uuid), std::move(name)};
}

std::string_view SettingsOpenOn::text() const
{
    switch (kind) {
    case Kind::display: return "display";
    case Kind::pointer: return "pointer";
    case Kind::dock: return "dock";
    case Kind::main: return "main";
    }
    return "pointer";
}

std::optional<ns::Value::Dictionary> SettingsOpenOn::displayDictionary() const
{
    if (kind != Kind::display)
        return std::nullopt;
    return ns::Value::Dictionary{{"uuid", ns::Value(uuid)}, {"name", ns::Value(name)}};
}

std::optional<SettingsOpenOn> SettingsOpenOn::parse(const std::optional<std::string>& on, const ns::Value& display)
{
    // SettingsChange's decode rejects a missing "on" before calling, so a change never reaches
    // this default.
    if (!on)
        return pointer();
    if (*on == "pointer")
        return pointer();
    if (*on == "dock")
        return dock();
    if (*on == "main")
        return main();
    if (*on != "display")
        return std::nullopt;

    // The other kinds have returned by now, so a display entry sent along with them is ignored.
    const auto* fields = display.dictionaryValue();
    if (!fields)
        return std::nullopt;
    const auto* uuid = entry(*fields, "uuid").stringValue();
    if (!uuid)
        return std::nullopt;
    // Counts characters, not bytes: 64 accented letters pass although they take more than 64 bytes
    // in UTF-8.
    const auto uuidLength = ns::graphemeCount(*uuid);
    if (uuidLength < 1 || uuidLength > 64)
        return std::nullopt;
    const auto* shownName = entry(*fields, "name").stringValue();
    std::string name = shownName ? *shownName : std::string();
    if (ns::graphemeCount(name) > 256)
        return std::nullopt;
    return SettingsOpenOn::display(*uuid, std::move(name));
}

} // namespace corvane
