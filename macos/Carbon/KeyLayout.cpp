/*
 * Holds a U.S. keyboard layout as two tables from key code to text, plain and shifted, and
 * translates a key code with modifiers into UTF-16 by looking them up. The layout is built once
 * and shared read-only, and translation keeps no state between calls.
 */
#include "Carbon/KeyLayout.h"

#include <algorithm>

namespace uc {

namespace {

std::shared_ptr<const KeyboardLayout> makeUSANSI() {
    auto layout = std::make_shared<KeyboardLayout>();
    layout->name = "U.S.";
    struct Key {
        std::uint16_t code;
        char16_t plain;
        char16_t shifted;  // 0: same as plain
    };
    // Virtual key codes of the ANSI keyboard, by physical position.
    static constexpr Key keys[] = {
        {0, u'a', u'A'}, {1, u's', u'S'}, {2, u'd', u'D'}, {3, u'f', u'F'}, {4, u'h', u'H'}, {5, u'g', u'G'},
        {6, u'z', u'Z'}, {7, u'x', u'X'}, {8, u'c', u'C'}, {9, u'v', u'V'}, {11, u'b', u'B'}, {12, u'q', u'Q'},
        {13, u'w', u'W'}, {14, u'e', u'E'}, {15, u'r', u'R'}, {16, u'y', u'Y'}, {17, u't', u'T'},
        {18, u'1', u'!'}, {19, u'2', u'@'}, {20, u'3', u'#'}, {21, u'4', u'$'}, {22, u'6', u'^'},
        {23, u'5', u'%'}, {24, u'=', u'+'}, {25, u'9', u'('}, {26, u'7', u'&'}, {27, u'-', u'_'},
        {28, u'8', u'*'}, {29, u'0', u')'}, {30, u']', u'}'}, {31, u'o', u'O'}, {32, u'u', u'U'},
        {33, u'[', u'{'}, {34, u'i', u'I'}, {35, u'p', u'P'}, {37, u'l', u'L'}, {38, u'j', u'J'},
        {39, u'\'', u'"'}, {40, u'k', u'K'}, {41, u';', u':'}, {42, u'\\', u'|'}, {43, u',', u'<'},
        {44, u'/', u'?'}, {45, u'n', u'N'}, {46, u'm', u'M'}, {47, u'.', u'>'}, {50, u'`', u'~'},
        // Keys that type control characters.
        {36, u'\r', 0}, {48, u'\t', 0}, {49, u' ', 0}, {51, 0x08, 0}, {53, 0x1b, 0}, {76, 0x03, 0},
        {114, 0x05, 0}, {115, 0x01, 0}, {116, 0x0b, 0}, {117, 0x7f, 0}, {119, 0x04, 0}, {121, 0x0c, 0},
        {123, 0x1c, 0}, {124, 0x1d, 0}, {125, 0x1f, 0}, {126, 0x1e, 0},
        // Keypad.
        {65, u'.', 0}, {67, u'*', 0}, {69, u'+', 0}, {71, 0x1b, 0}, {75, u'/', 0}, {78, u'-', 0},
        {81, u'=', 0}, {82, u'0', 0}, {83, u'1', 0}, {84, u'2', 0}, {85, u'3', 0}, {86, u'4', 0},
        {87, u'5', 0}, {88, u'6', 0}, {89, u'7', 0}, {91, u'8', 0}, {92, u'9', 0},
    };
    // A key without shifted text gets no shifted entry, which makes keyTranslate fall back to the
    // plain one: shift with key 49 still types a space.
    for (const auto& k : keys) {
        layout->plain[k.code] = std::u16string(1, k.plain);
        if (k.shifted) layout->shifted[k.code] = std::u16string(1, k.shifted);
    }
    // Function keys F1-F20 all type the function-key control character.
    static constexpr std::uint16_t functionKeys[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109,
                                                     103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
    for (auto code : functionKeys) layout->plain[code] = std::u16string(1, char16_t{0x10});
    return layout;
}

} // namespace

std::shared_ptr<const KeyboardLayout> usANSILayout() {
    // Built on the first call; later calls share the same immutable object.
    static const auto layout = makeUSANSI();
    return layout;
}

carbon::OSStatus keyTranslate(const KeyboardLayout* layout, std::uint16_t virtualKeyCode, std::uint16_t keyAction,
                              std::uint32_t modifierKeyState, std::uint32_t /*keyboardType*/,
                              std::uint32_t /*keyTranslateOptions*/, std::uint32_t* deadKeyState,
                              std::size_t maxStringLength, std::size_t* actualStringLength,
                              char16_t* unicodeString) {
    // The text buffer may be null only when its stated length is 0. Both argument checks come
    // before any output is written, so on paramErr the caller's variables are untouched.
    if (!layout || !deadKeyState || !actualStringLength || (maxStringLength > 0 && !unicodeString))
        return carbon::paramErr;
    if (keyAction > keyActionDisplay) return carbon::paramErr;
    *actualStringLength = 0;
    *deadKeyState = 0;
    // Releasing a key types nothing, which is success with length 0. The dead-key state is cleared
    // on this path as on the others, so no call leaves an accent pending for the next.
    if (keyAction == keyActionUp) return carbon::noErr;

    const std::u16string* text = nullptr;
    // The state carries the Carbon bits shifted right by 8, so shiftKey 0x200 is tested as 0x02
    // and alphaLock 0x400 as 0x04. Bits such as command or option are not looked at and leave the
    // text as it is.
    const bool shift = modifierKeyState & (carbon::shiftKey >> 8);
    const bool caps = modifierKeyState & (carbon::alphaLock >> 8);
    if (shift) {
        if (auto it = layout->shifted.find(virtualKeyCode); it != layout->shifted.end()) text = &it->second;
    }
    if (!text) {
        auto it = layout->plain.find(virtualKeyCode);
        // A code the layout lacks, such as 10 in the U.S. one, is no error: the length stays 0.
        if (it == layout->plain.end()) return carbon::noErr;
        text = &it->second;
    }
    // Works on a copy, since caps lock may change the text and the layout is shared. With caps
    // lock alone key 0 turns from 'a' into 'A' while key 18 stays '1'; with shift held as well,
    // the shifted text is used unchanged.
    std::u16string out = *text;
    // Caps lock upper-cases letters only (digits and punctuation keep their plain plane).
    if (caps && !shift)
        for (auto& c : out)
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    // Text longer than the buffer is cut, and the length reported is what was copied. No
    // terminating null is written.
    const std::size_t n = std::min(out.size(), maxStringLength);
    std::copy_n(out.begin(), n, unicodeString);
    *actualStringLength = n;
    return carbon::noErr;
}

} // namespace uc

namespace lm {
// A fixed answer; keyTranslate ignores its keyboard type argument, so this value does not affect
// the text.
std::uint8_t getKbdType() { return 40; }
} // namespace lm
