/*
 * Builds and lays out an inert row of tile, title and capsule. The row's make() adds the three
 * views its constructor created, and its layout() works from both ends inwards: tile from the
 * left, badge from the right, title in what remains. The badge centres its own label and repaints
 * its fill when it moves to a window or the appearance changes. The row speaks for its parts to
 * the screen reader, so the badge takes itself out.
 */
#include "Settings/SettingsSoonRow.h"

#include "AppKit/AccessibilityElement.h"
#include "AppKit/Appearance.h"
#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/TextField.h"
#include "CoreGraphics/Color.h"
#include "Platform/DisplayOptions.h"
#include "QuartzCore/Layer.h"
#include "Settings/SettingsFill.h"
#include "Settings/SettingsTileView.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

std::shared_ptr<ns::TextField> makeLabel(const std::string& text, std::shared_ptr<ns::Font> font,
                                         std::shared_ptr<ns::Color> colour) {
    auto label = ns::TextField::label(text);
    label->setFont(std::move(font));
    label->setTextColor(std::move(colour));
    label->setLineBreakMode(ct::LineBreakMode::byTruncatingTail);
    label->setSelectable(false);
    return label;
}

} // namespace

SettingsSoonBadge::SettingsSoonBadge()
    : label_(makeLabel("Soon", ns::Font::systemFont(10, ns::fontweight::medium), ns::Color::secondaryLabelColor())) {
    setAccessibilityElement(false);
}

std::shared_ptr<SettingsSoonBadge> SettingsSoonBadge::make() {
    auto badge = std::make_shared<SettingsSoonBadge>();
    badge->setWantsLayer(true);
    badge->layer()->setCornerCurve("continuous");
    badge->addSubview(badge->label_);
    return badge;
}

void SettingsSoonBadge::layout() {
    const cg::Rect b = bounds();
    if (const auto l = layer()) l->setCornerRadius(b.height() / 2);
    const cg::Size s = label_->fittingSize();
    label_->setFrame({std::round((b.width() - s.width) * 0.5), std::round((b.height() - s.height) * 0.5), s.width, s.height});
}

// A layer keeps the fixed colour it was given, so the fill has to be worked out again for each
// appearance: white over dark, black over light. Dark with increased contrast gives white at 0.2,
// light without it black at 0.07.
void SettingsSoonBadge::recolor() {
    const auto l = layer();
    if (!l) return;
    const bool contrast = DisplayOptions::currentIncreaseContrast();
    const bool dark = SettingsFill::isDark(*effectiveAppearance());
    const double alpha = dark ? (contrast ? 0.2 : 0.1) : (contrast ? 0.14 : 0.07);
    const double grey = dark ? 1 : 0;
    l->setBackgroundColor(cg::Color::srgb(grey, grey, grey, alpha));
}

SettingsSoonRow::SettingsSoonRow(std::string title, SettingsTile tile)
    : SettingsRowView(cg::Rect{}), symbol_(SettingsTileView::make(std::move(tile), SettingsTileView::Look::bare, 22)),
      title_(makeLabel(title, ns::Font::systemFont(13), ns::Color::tertiaryLabelColor())),
      badge_(SettingsSoonBadge::make()) {
    symbol_->setAlphaValue(0.45);
    setAccessibilityElement(true);
    setAccessibilityRole(ns::accessibilityrole::staticText);
    setAccessibilityLabel(title + ", coming soon");
    setAccessibilityEnabled(false);
}

std::shared_ptr<SettingsSoonRow> SettingsSoonRow::make(std::string title, SettingsTile tile) {
    auto row = std::make_shared<SettingsSoonRow>(std::move(title), std::move(tile));
    row->addSubview(row->symbol_);
    row->addSubview(row->title_);
    row->addSubview(row->badge_);
    return row;
}

// The badge goes before the title, whose width ends 8 points short of it. In a row 460 wide with a
// 24-point label, the badge is 38 wide at x 410 and the title runs from 41 for 361 points. In a
// row too narrow for both, the title's width stops at 0 instead of going negative.
void SettingsSoonRow::layout() {
    const cg::Float w = bounds().width(), h = bounds().height();
    symbol_->setFrame({12, std::round((h - 22) * 0.5), 22, 22});
    const cg::Float b = std::ceil(badge_->labelView()->fittingSize().width + 14);
    badge_->setFrame({w - 12 - b, std::round((h - 18) * 0.5), b, 18});
    const cg::Float x = symbol_->frame().maxX() + 7;
    const cg::Float f = title_->fittingSize().height;
    title_->setFrame({x, std::round((h - f) * 0.5), std::max<cg::Float>(0, badge_->frame().minX() - 8 - x), f});
}

} // namespace corvane
