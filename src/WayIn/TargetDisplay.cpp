#include "WayIn/TargetDisplay.h"

#include "AppKit/Screen.h"
#include "Platform/ScreenIdentity.h"

#include <algorithm>

namespace corvane::TargetDisplay {

namespace {

// A point on a screen's top edge belongs to it, one on its bottom edge does not: the global
// mouse location counts y up from the bottom of the menu-bar screen.
bool holds(const cg::Rect& f, cg::Point p) {
    return f.minX() <= p.x && p.x < f.maxX() && f.minY() < p.y && p.y <= f.maxY();
}

double distanceSquared(const cg::Rect& f, cg::Point p) {
    const double dx = std::max({0.0, f.minX() - p.x, p.x - f.maxX()});
    const double dy = std::max({0.0, f.minY() - p.y, p.y - f.maxY()});
    return dx * dx + dy * dy;
}

} // namespace

std::vector<Screen> screens(const std::vector<std::shared_ptr<ns::Screen>>& list,
                            const std::function<bool(const ns::Screen&, const cg::Rect&)>& hasDock) {
    std::vector<Screen> out;
    out.reserve(list.size());
    for (const auto& s : list) {
        if (!s) continue;
        const auto frame = s->frame();
        out.push_back({displayID(*s), frame, hasDock ? hasDock(*s, frame) : false, displayUUID(*s), out.empty()});
    }
    return out;
}

std::optional<std::uint32_t> pick(const std::vector<Screen>& list, const Rule& rule,
                                  std::optional<std::uint32_t> display, cg::Point pointer) {
    if (display) {
        for (const auto& s : list)
            if (s.id == *display) return s.id;
        return std::nullopt;
    }
    const Screen* under = nullptr;
    for (const auto& s : list)
        if (holds(s.frame, pointer)) {
            under = &s;
            break;
        }

    switch (rule.kind) {
    case Rule::Kind::pointer: break;
    case Rule::Kind::dock:
        if (under && under->hasDock) return under->id;
        for (const auto& s : list)
            if (s.hasDock) return s.id;
        break;
    case Rule::Kind::main:
        for (const auto& s : list)
            if (s.isMain) return s.id;
        break;
    case Rule::Kind::display:
        for (const auto& s : list)
            if (s.uuid && *s.uuid == rule.uuid) return s.id;
        break;
    }

    if (under) return under->id;
    if (list.empty()) return std::nullopt;
    // The earliest screen wins a tie: a later one replaces it only when strictly nearer.
    const Screen* best = &list.front();
    double bestDistance = distanceSquared(best->frame, pointer);
    for (const auto& s : list) {
        const double d = distanceSquared(s.frame, pointer);
        if (d < bestDistance) {
            best = &s;
            bestDistance = d;
        }
    }
    return best->id;
}

} // namespace corvane::TargetDisplay
