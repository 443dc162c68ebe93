/*
 * Answers display queries from the list that ns::Screen supplies, treating its first entry as the
 * main display. Nothing is cached, so each call reflects the screens at that moment. It also
 * formats UUIDs and maps window level keys to fixed numbers.
 */
#include "AppKit/Displays.h"

#include "AppKit/Screen.h"

#include <cstdio>
#include <limits>

namespace cf {

std::string UUIDCreateString(const UUID& u) {
    // 32 hex digits, 4 hyphens and the terminating zero make 37.
    char buf[37];
    const auto* b = u.bytes.data();
    std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return buf;
}

} // namespace cf

namespace cg {

DirectDisplayID mainDisplayID() {
    auto list = ns::Screen::screens();
    return list.empty() ? 0 : list.front()->displayID();
}

std::vector<DirectDisplayID> activeDisplayList() {
    std::vector<DirectDisplayID> ids;
    for (auto& s : ns::Screen::screens()) ids.push_back(s->displayID());
    return ids;
}

Rect displayBounds(DirectDisplayID display) {
    auto list = ns::Screen::screens();
    auto screen = ns::Screen::withDisplayID(display);
    if (!screen || list.empty()) return Rect::zero();
    // Flip about the main display's height: CoreGraphics counts y down from its top edge.
    const double mainHeight = list.front()->frame().height();
    const auto f = screen->frame();
    // With a main display 900 high, a 600-high screen standing on top of it has maxY 1500 and gets
    // y = -600. One beside it with its bottom at 0 gets y = 300.
    return Rect(f.minX(), mainHeight - f.maxY(), f.width(), f.height());
}

bool displayIsBuiltin(DirectDisplayID display) {
    auto screen = ns::Screen::withDisplayID(display);
    return screen && screen->description().builtIn;
}

std::shared_ptr<const cf::UUID> displayCreateUUIDFromDisplayID(DirectDisplayID display) {
    if (!ns::Screen::withDisplayID(display)) return nullptr;
    // Deterministic per display number (a splitmix sequence seeded by it), version-4 shaped.
    auto uuid = std::make_shared<cf::UUID>();
    // The display number is the only input, so changing any constant or step below changes the
    // identifiers of all displays.
    std::uint64_t x = 0x5C0FFEE0ull ^ display;
    for (int half = 0; half < 2; ++half) {
        x += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = x;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // Writes the low byte first by shifting, so the result does not depend on the machine's
        // byte order.
        for (int i = 0; i < 8; ++i) uuid->bytes[half * 8 + i] = static_cast<std::uint8_t>(z >> (8 * i));
    }
    // Overwrites the version and variant bits after the fill. For example, 0xAB in byte 6 becomes
    // 0x4B, and 0xFF in byte 8 becomes 0xBF.
    uuid->bytes[6] = (uuid->bytes[6] & 0x0F) | 0x40;
    uuid->bytes[8] = (uuid->bytes[8] & 0x3F) | 0x80;
    return uuid;
}

WindowLevel windowLevelForKey(WindowLevelKey key) {
    // One above the lowest 32-bit value, which is kept for the base level. Desktop and desktopIcon
    // count up from here, to -2147483627 and -2147483607.
    constexpr WindowLevel minimum = std::numeric_limits<std::int32_t>::min() + 1;
    constexpr WindowLevel maximum = std::numeric_limits<std::int32_t>::max() - 16;
    // A key's own number is not its level: normal is 4 as a key and 0 as a level. Levels need not
    // be unique either, as floating and tornOffMenu share 3.
    switch (key) {
    case WindowLevelKey::base: return std::numeric_limits<std::int32_t>::min();
    case WindowLevelKey::minimum: return minimum;
    case WindowLevelKey::desktop: return minimum + 20;
    case WindowLevelKey::desktopIcon: return minimum + 40;
    case WindowLevelKey::backstopMenu: return -20;
    case WindowLevelKey::normal: return 0;
    case WindowLevelKey::floating: return 3;
    case WindowLevelKey::tornOffMenu: return 3;
    case WindowLevelKey::modalPanel: return 8;
    case WindowLevelKey::utility: return 19;
    case WindowLevelKey::dock: return 20;
    case WindowLevelKey::mainMenu: return 24;
    case WindowLevelKey::status: return 25;
    case WindowLevelKey::popUpMenu: return 101;
    case WindowLevelKey::overlay: return 102;
    case WindowLevelKey::help: return 200;
    case WindowLevelKey::dragging: return 500;
    case WindowLevelKey::screenSaver: return 1000;
    case WindowLevelKey::assistiveTechHigh: return 1500;
    case WindowLevelKey::cursor: return maximum - 1;
    case WindowLevelKey::maximum: return maximum;
    }
    // Reached only by an integer cast to a key that has no enumerator; it gets the normal level.
    return 0;
}

} // namespace cg
