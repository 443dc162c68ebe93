#pragma once
// The launcher's keyboard shortcut, a virtual key code with a set of modifier keys, and the
// rules that go with it: rebuilding it from the two stored numbers of the settings, its Carbon
// modifier bits, its text (modifier glyphs and key names), its menu key equivalent, and the
// combos that collide with shortcuts the system or most applications already use.
//
// Modifiers are the platform's raw device-independent bits (ns::modifierflag); a combo keeps
// only shift, control, option and command. `init(keyCode:modifiers:)` is `make`.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace corvane {

struct HotKeyCombo {
    std::uint32_t keyCode = 0;
    std::uint64_t modifiers = 0;

    static constexpr std::uint64_t modifierMask = 0x1e0000;  // shift, control, option, command
    static constexpr std::uint32_t spaceKeyCode = 49;
    static const HotKeyCombo optionSpace;  // the default shortcut
    // F1 to F20.
    static const std::set<std::uint32_t>& functionKeyCodes();

    // From the stored numbers: no key code gives ⌥Space; a key code outside 0...127 (the
    // stored -1 means "no shortcut") gives none; modifiers below 1 count as none.
    static std::optional<HotKeyCombo> make(std::optional<std::int64_t> keyCode, std::optional<std::int64_t> modifiers);

    // cmdKey, shiftKey, optionKey, controlKey; every other bit is dropped.
    std::uint32_t carbonModifiers() const;

    // The glyphs of the modifiers held, always in the order ⌃ ⌥ ⇧ ⌘.
    static std::string modifierGlyphs(std::uint64_t modifiers);
    // Glyphs then the key's name, without separators: ⌥Space, ⇧⌘Q.
    static std::string displayText(std::uint32_t keyCode, std::uint64_t modifiers);
    // The fixed name of a special or function key, else the character the key types on the
    // current layout, else "Key " and the code.
    static std::string keyName(std::uint32_t keyCode);
    // The character the key types on the current ASCII-capable layout, upper-cased; none
    // without a layout or when the key types nothing.
    static std::optional<std::string> layoutCharacter(std::uint32_t keyCode);
    // The characters that stand for the key as a menu key equivalent.
    static std::optional<std::string> keyEquivalent(std::uint32_t keyCode);
    // A warning for a combo the system or most applications already use. Modifiers are
    // compared as exact sets: pass only the bits of `modifierMask`.
    static std::optional<std::string> conflictMessage(std::uint32_t keyCode, std::uint64_t modifiers);

    friend bool operator==(const HotKeyCombo&, const HotKeyCombo&) = default;
};

inline const HotKeyCombo HotKeyCombo::optionSpace{HotKeyCombo::spaceKeyCode, 0x80000};

} // namespace corvane
