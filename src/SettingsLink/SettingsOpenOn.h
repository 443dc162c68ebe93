#pragma once
// Where the launcher opens: on a named display, under the pointer, with the Dock, or on the
// main display. Travels as a text plus, for a named display, a small dictionary.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Value.h"

namespace corvane {

struct SettingsOpenOn {
    enum class Kind : std::uint8_t { display, pointer, dock, main };

    Kind kind = Kind::pointer;
    // Only for `display`: the display's UUID and its shown name.
    std::string uuid;
    std::string name;

    static SettingsOpenOn display(std::string uuid, std::string name);
    static SettingsOpenOn pointer() { return {}; }
    static SettingsOpenOn dock() { return {Kind::dock, {}, {}}; }
    static SettingsOpenOn main() { return {Kind::main, {}, {}}; }

    // "display", "pointer", "dock" or "main".
    std::string_view text() const;
    // {"uuid", "name"} for a named display, nothing otherwise.
    std::optional<ns::Value::Dictionary> displayDictionary() const;

    // Parses a text and the display entry that goes with it. No text means `pointer`; a named
    // display needs a dictionary whose "uuid" is a string of 1 to 64 characters and whose
    // "name" (the empty string when not a string) has at most 256 characters, counted as
    // extended grapheme clusters. Anything else has no result.
    static std::optional<SettingsOpenOn> parse(const std::optional<std::string>& on, const ns::Value& display);

    friend bool operator==(const SettingsOpenOn& a, const SettingsOpenOn& b)
    {
        if (a.kind != b.kind)
            return false;
        return a.kind != Kind::display || (a.uuid == b.uuid && a.name == b.name);
    }
};

} // namespace corvane
