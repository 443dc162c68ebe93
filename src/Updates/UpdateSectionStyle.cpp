/*
 * Turns a heading into a look in two steps: updateSectionKind sorts it, then the kind picks the
 * colours, title, symbol and bullet. A known kind replaces the heading's own wording, so "Bug
 * fixes" is shown as "Fixes".
 */
#include "Updates/UpdateSectionStyle.h"

#include "Updates/UpdateKit.h"
#include "Updates/UpdateSectionKind.h"

namespace corvane {

std::shared_ptr<const cg::Color> UpdateSectionStyle::color(double r, double g, double b) {
    // Components are scaled to 0…1 for kitColor: 51 becomes 0.2.
    return kitColor(r / 255, g / 255, b / 255, 1);
}

namespace {

// Each kind's pair is made once and shared (main thread only).
const UpdateSectionStyle::Colors& colorsOf(UpdateSectionKind kind) {
    using S = UpdateSectionStyle;
    static const S::Colors newFeatures{S::color(142, 183, 248), S::color(79, 132, 215)};
    static const S::Colors fixes{S::color(249, 144, 186), S::color(207, 80, 138)};
    static const S::Colors changes{S::color(166, 166, 166), S::color(128, 128, 128)};
    static const S::Colors important{S::color(255, 184, 77), S::color(240, 118, 22)};
    static const S::Colors other{S::color(172, 173, 248), S::color(122, 119, 214)};
    switch (kind) {
    case UpdateSectionKind::newFeatures: return newFeatures;
    case UpdateSectionKind::fixes: return fixes;
    case UpdateSectionKind::changes: return changes;
    case UpdateSectionKind::important: return important;
    case UpdateSectionKind::other: break;
    }
    // The switch has no default, so a compiler can warn when a new kind is left out; this return
    // also serves other.
    return other;
}

} // namespace

UpdateSectionStyle::UpdateSectionStyle(const std::string& heading) {
    const UpdateSectionKind kind = updateSectionKind(heading);
    // Copies two shared pointers; the colours themselves stay shared between styles.
    colors = colorsOf(kind);
    switch (kind) {
    case UpdateSectionKind::newFeatures: title = "New Features", symbol = "sparkles", bullet = "plus"; break;
    case UpdateSectionKind::fixes: title = "Fixes", symbol = "ladybug.fill", bullet = "checkmark"; break;
    case UpdateSectionKind::changes: title = "Changes and Improvements", symbol = "wrench.and.screwdriver.fill", bullet = "arrow.up"; break;
    // No bullet is set here, so it stays empty for important notes.
    case UpdateSectionKind::important: title = "Important", symbol = "megaphone.fill"; break;
    case UpdateSectionKind::other:
        symbol = "doc.text.fill";
        // Notes before any heading get a general title and no bullet; other unknown headings get a
        // plain dot.
        if (heading.empty()) {
            title = "Release Notes";
        } else {
            title = heading;
            bullet = "circle.fill";
        }
        break;
    }
}

} // namespace corvane
