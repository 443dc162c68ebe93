#pragma once
// Which display the launcher opens on. The caller describes the connected screens as plain
// values, then asks for the display number to use for the user's rule (under the pointer, with
// the Dock, the main display or one named display), an explicitly asked display and the
// pointer. The choice is a pure function with a fixed order of fallbacks, so the launcher and
// the settings application agree on it.

#include "CoreGraphics/Point.h"
#include "CoreGraphics/Rect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ns {
class Screen;
}

namespace corvane::TargetDisplay {

struct Screen {
    std::uint32_t id = 0;
    cg::Rect frame;  // global coordinates, origin bottom left
    bool hasDock = false;
    std::optional<std::string> uuid;
    bool isMain = false;  // the first screen of the list only
    friend bool operator==(const Screen&, const Screen&) = default;
};

struct Rule {
    enum class Kind { display, pointer, dock, main };
    Kind kind = Kind::pointer;
    std::string uuid;  // only for `display`

    static Rule display(std::string uuid) { return {Kind::display, std::move(uuid)}; }
    static Rule pointer() { return {Kind::pointer, {}}; }
    static Rule dock() { return {Kind::dock, {}}; }
    static Rule main() { return {Kind::main, {}}; }

    friend bool operator==(const Rule& a, const Rule& b) {
        return a.kind == b.kind && (a.kind != Kind::display || a.uuid == b.uuid);
    }
};

// The screens as values, in the given order (pass ns::Screen::screens(): the menu-bar screen
// first). `hasDock` is asked with each screen and its frame.
std::vector<Screen> screens(const std::vector<std::shared_ptr<ns::Screen>>& screens,
                            const std::function<bool(const ns::Screen&, const cg::Rect&)>& hasDock);

// The display number to open on, or none. An explicit display is answered only when it is
// connected, whatever the rule. Otherwise the rule, then the screen under the pointer, then
// the screen nearest to it; none only without screens.
std::optional<std::uint32_t> pick(const std::vector<Screen>& screens, const Rule& rule,
                                  std::optional<std::uint32_t> display, cg::Point pointer);
// The same with the pointer before the explicit display, as the settings side calls it.
inline std::optional<std::uint32_t> pick(const std::vector<Screen>& screens, const Rule& rule, cg::Point pointer,
                                         std::optional<std::uint32_t> display) {
    return pick(screens, rule, display, pointer);
}

} // namespace corvane::TargetDisplay
