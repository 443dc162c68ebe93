/*
 * Turns a virtual key code and its modifier bits into the forms a shortcut needs: a validated
 * combo, Carbon bits, display text, a menu key equivalent and a warning about clashes. Names and
 * equivalents are looked up in the same order: a fixed table, then the function keys by position,
 * then the current keyboard layout. The layout is asked again on each such call, so a changed
 * layout shows in the next text without any reset.
 */
#include "WayIn/HotKeyCombo.h"

#include "AppKit/Event.h"
#include "Carbon/Carbon.h"
#include "Foundation/Strings.h"

#include <array>
#include <utility>

namespace corvane {

namespace {

namespace mf = ns::modifierflag;

// F1 ... F20, in order.
constexpr std::array<std::uint32_t, 20> functionKeys{122, 120, 99, 118, 96, 97, 98, 100, 101, 109,
                                                     103, 111, 105, 107, 113, 106, 64, 79, 80, 90};

// These come before the layout lookup because the layout has no readable name for such keys: Space
// would otherwise show as a blank.
constexpr std::pair<std::uint32_t, const char*> namedKeys[] = {
    {49, "Space"}, {36, "↩"}, {76, "⌤"}, {48, "⇥"}, {51, "⌫"}, {117, "⌦"}, {53, "⎋"}, {123, "←"},
    {124, "→"}, {125, "↓"}, {126, "↑"}, {115, "↖"}, {119, "↘"}, {116, "⇞"}, {121, "⇟"},
};

// Holds the same key codes as `namedKeys`. A key added to only one of the two tables falls through
// to the layout in the other lookup. The 0xF7xx values are AppKit's private code points for keys
// without a character.
constexpr std::pair<std::uint32_t, char32_t> equivalentKeys[] = {
    {49, U' '},     {36, 0x000D},   {76, 0x0003},   {48, 0x0009},   {51, 0x0008},
    {117, 0xF728},  {53, 0x001B},   {123, 0xF702},  {124, 0xF703},  {125, 0xF701},
    {126, 0xF700},  {115, 0xF729},  {119, 0xF72B},  {116, 0xF72C},  {121, 0xF72D},
};

// The position in the table is the result, and both the name and the key equivalent are computed
// from it, so reordering `functionKeys` would rename keys.
std::optional<std::size_t> functionKeyIndex(std::uint32_t keyCode) {
    for (std::size_t i = 0; i < functionKeys.size(); ++i)
        if (functionKeys[i] == keyCode) return i;
    return std::nullopt;
}

std::string utf8(char32_t c) {
    std::string s;
    ns::appendUTF8(s, c);
    return s;
}

} // namespace

const std::set<std::uint32_t>& HotKeyCombo::functionKeyCodes() {
    static const std::set<std::uint32_t> codes(functionKeys.begin(), functionKeys.end());
    return codes;
}

std::optional<HotKeyCombo> HotKeyCombo::make(std::optional<std::int64_t> keyCode,
                                             std::optional<std::int64_t> modifiers) {
    // Without a key code the stored modifiers are ignored too, and the whole default combo is
    // returned.
    if (!keyCode) return optionSpace;
    // Must come before the cast below, which would turn a stored -1 into 4294967295.
    if (*keyCode < 0 || *keyCode > 127) return std::nullopt;
    // Masking drops bits such as Caps Lock: 0x90000 becomes 0x80000, plain Option. Equality and
    // `conflictMessage` compare modifiers exactly, so a stray bit would make them miss.
    const std::uint64_t bits =
        modifiers && *modifiers >= 1 ? static_cast<std::uint64_t>(*modifiers) & modifierMask : 0;
    return HotKeyCombo{static_cast<std::uint32_t>(*keyCode), bits};
}

// Carbon keeps these modifiers at other bit positions than AppKit, so each one is translated by
// itself rather than shifted or copied.
std::uint32_t HotKeyCombo::carbonModifiers() const {
    std::uint32_t bits = 0;
    if (modifiers & mf::command) bits |= carbon::cmdKey;
    if (modifiers & mf::shift) bits |= carbon::shiftKey;
    if (modifiers & mf::option) bits |= carbon::optionKey;
    if (modifiers & mf::control) bits |= carbon::controlKey;
    return bits;
}

std::string HotKeyCombo::modifierGlyphs(std::uint64_t modifiers) {
    std::string s;
    if (modifiers & mf::control) s += "⌃";
    if (modifiers & mf::option) s += "⌥";
    if (modifiers & mf::shift) s += "⇧";
    if (modifiers & mf::command) s += "⌘";
    return s;
}

std::string HotKeyCombo::displayText(std::uint32_t keyCode, std::uint64_t modifiers) {
    return modifierGlyphs(modifiers) + keyName(keyCode);
}

std::string HotKeyCombo::keyName(std::uint32_t keyCode) {
    for (const auto& [code, name] : namedKeys)
        if (code == keyCode) return name;
    if (auto i = functionKeyIndex(keyCode)) {
        // Appended rather than "F" + number: GCC 12 warns (-Wrestrict) about a text put in
        // front of a temporary string, wrongly.
        std::string name = "F";
        // Positions start at 0: key code 96 is at index 4 and becomes "F5".
        name += std::to_string(*i + 1);
        return name;
    }
    if (auto c = layoutCharacter(keyCode)) return *c;
    return "Key " + std::to_string(keyCode);
}

std::optional<std::string> HotKeyCombo::layoutCharacter(std::uint32_t keyCode) {
    // The code is narrowed to 16 bits for the translation. Without this check 0x10031 would be
    // taken for 0x31, the space bar.
    if (keyCode > 0xFFFF) return std::nullopt;
    auto source = tis::copyCurrentASCIICapableKeyboardLayoutInputSource();
    if (!source) return std::nullopt;
    const auto data = tis::getInputSourceProperty(source, tis::propertyUnicodeKeyLayoutData);
    const auto* layout = data.as<std::shared_ptr<const uc::KeyboardLayout>>();
    if (!layout || !*layout) return std::nullopt;
    std::uint32_t deadKeyState = 0;
    std::size_t length = 0;
    char16_t units[4] = {};
    // Translates with no modifiers and with dead keys off, so an accent key gives its character at
    // once instead of waiting for a second key. At most four UTF-16 units come back.
    const auto status = uc::keyTranslate(layout->get(), static_cast<std::uint16_t>(keyCode), uc::keyActionDisplay,
                                         0, lm::getKbdType(), uc::keyTranslateNoDeadKeysMask, &deadKeyState, 4,
                                         &length, units);
    if (status != carbon::noErr || length == 0) return std::nullopt;
    return ns::uppercased(ns::utf16ToUTF8(std::u16string_view(units, length)));
}

std::optional<std::string> HotKeyCombo::keyEquivalent(std::uint32_t keyCode) {
    for (const auto& [code, c] : equivalentKeys)
        if (code == keyCode) return utf8(c);
    // AppKit numbers its function key characters consecutively from F1 at 0xF704, so F5, at index
    // 4, gives 0xF708.
    if (auto i = functionKeyIndex(keyCode)) return utf8(static_cast<char32_t>(0xF704 + *i));
    // `layoutCharacter` returns upper case, which AppKit would read in a key equivalent as Shift
    // being part of the shortcut.
    if (auto c = layoutCharacter(keyCode)) return ns::lowercased(*c);
    return std::nullopt;
}

std::optional<std::string> HotKeyCombo::conflictMessage(std::uint32_t keyCode, std::uint64_t modifiers) {
    constexpr std::uint32_t F = 3, H = 4, Z = 6, Q = 12, space = 49, grave = 50, escape = 53;
    const auto cmd = mf::command, shift = mf::shift, option = mf::option, control = mf::control;
    // Built only when a message needs it, since naming the key may query the keyboard layout.
    const auto text = [&] { return displayText(keyCode, modifiers); };
    const bool function = functionKeyCodes().contains(keyCode);

    if (modifiers == cmd) {
        // Command alone clashes with any key but Space and the function keys. Space runs on
        // through the checks below, none of which accepts Command alone, and ends without a
        // warning.
        if (keyCode != space && !function) return text() + " is a menu command in most apps. Add ⌃, ⌥ or ⇧.";
        if (function) return std::nullopt;
    }
    if (modifiers == (shift | cmd) && keyCode == Z) return "⇧⌘Z is Redo in most apps.";
    if (modifiers == (option | cmd)) {
        if (keyCode == escape) return "⌥⌘Esc is Force Quit.";
        if (keyCode == H) return "⌥⌘H is Hide Others in every app.";
        return std::nullopt;
    }
    if (modifiers == (control | cmd) && keyCode == F) return "⌃⌘F is Full Screen in most apps.";
    if ((modifiers == (shift | cmd) || modifiers == (option | shift | cmd)) && keyCode == Q)
        return text() + " is Log Out.";
    if (modifiers == (control | cmd) && keyCode == Q) return "⌃⌘Q is Lock Screen.";
    if (modifiers == (control | cmd) && keyCode == space) return "⌃⌘Space is Emoji & Symbols in every app.";
    if (modifiers == (shift | cmd) && keyCode == grave) return text() + " moves between an app's windows.";
    return std::nullopt;
}

} // namespace corvane
