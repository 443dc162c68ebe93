#pragma once
// Unicode keyboard layouts and key translation (UCKeyTranslate, LMGetKbdType). A layout maps
// virtual key codes to the UTF-16 text each key types, by modifier plane; only the planes the
// system asks for are modelled: none, shift and caps lock. Keys the layout does not know
// translate to no text, as on the platform.

#include "Carbon/CarbonEvents.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace uc {

struct KeyboardLayout {
    std::string name;
    std::map<std::uint16_t, std::u16string> plain;
    std::map<std::uint16_t, std::u16string> shifted;  // absent keys type their plain text
};

// The US layout on an ANSI keyboard.
std::shared_ptr<const KeyboardLayout> usANSILayout();

inline constexpr std::uint16_t keyActionDown = 0;
inline constexpr std::uint16_t keyActionUp = 1;
inline constexpr std::uint16_t keyActionAutoKey = 2;
inline constexpr std::uint16_t keyActionDisplay = 3;
inline constexpr std::uint32_t keyTranslateNoDeadKeysBit = 0;
inline constexpr std::uint32_t keyTranslateNoDeadKeysMask = 1u << keyTranslateNoDeadKeysBit;

// UCKeyTranslate. `modifierKeyState` is the Carbon modifier bits shifted right by 8. Writes at
// most `maxStringLength` UTF-16 units to `unicodeString` and their count to
// `actualStringLength`. paramErr for a null layout or null out-parameters, or an unknown
// action; noErr with no text for a key the layout lacks. The US layout has no dead keys, so the
// dead-key state is only cleared.
carbon::OSStatus keyTranslate(const KeyboardLayout* layout, std::uint16_t virtualKeyCode, std::uint16_t keyAction,
                              std::uint32_t modifierKeyState, std::uint32_t keyboardType,
                              std::uint32_t keyTranslateOptions, std::uint32_t* deadKeyState,
                              std::size_t maxStringLength, std::size_t* actualStringLength,
                              char16_t* unicodeString);

} // namespace uc

namespace lm {
// The keyboard type of the last keyboard used: an ANSI keyboard here.
std::uint8_t getKbdType();
} // namespace lm
