/*
 * Lays out a centred picture, title, lines and buttons, and can roll one changed line's letters
 * from the old text to the new. update() drives it: it ends a running roll, captures the old
 * lines, swaps in the new content, forces a layout and hands the captures to rollFrom(). While the
 * words stage draws the moving letters, the real label is transparent; stopRolling() brings it
 * back. A turn counter tells a roll's delayed end whether it still belongs to the current roll.
 * height() and layout() add up the same gaps and must be changed together.
 */
#include "Settings/SettingsHero.h"

#include "AppKit/Cell.h"
#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/StringDrawing.h"
#include "AppKit/Window.h"
#include "Dispatch/Queue.h"
#include "Platform/DisplayOptions.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// Lines wrap at this width.
constexpr cg::Float lineWidth = 300;
constexpr cg::Float buttonGap = 8;

} // namespace

std::shared_ptr<SettingsHero> SettingsHero::make(std::shared_ptr<ns::View> picture, cg::Size pictureSize,
                                                 Spacing spacing, cg::Float titleSize) {
    auto hero = std::make_shared<SettingsHero>(std::move(picture), pictureSize, spacing, titleSize);
    if (hero->picture_) hero->addSubview(hero->picture_);
    hero->addSubview(hero->title_);
    return hero;
}

SettingsHero::SettingsHero(std::shared_ptr<ns::View> picture, cg::Size pictureSize, Spacing spacing, cg::Float titleSize)
    : SettingsRowView(cg::Rect{}), picture_(std::move(picture)), pictureSize_(pictureSize), spacing_(spacing),
      title_(ns::TextField::label("")) {
    title_->setSelectable(false);
    title_->setLineBreakMode(ct::LineBreakMode::byTruncatingTail);
    title_->setTextColor(ns::Color::labelColor());
    title_->setFont(ns::Font::systemFont(titleSize, ct::fontweight::semibold));
}

void SettingsHero::setPicture(std::shared_ptr<ns::View> picture, cg::Size size, Spacing spacing) {
    // Returning here keeps the old size and spacing as well, so new measures take effect only
    // along with a different view.
    if (picture == picture_) return;
    if (picture_) picture_->removeFromSuperview();
    picture_ = std::move(picture);
    pictureSize_ = size;
    spacing_ = spacing;
    if (picture_) addSubview(picture_);
    setNeedsLayout(true);
}

void SettingsHero::update(const std::string& title, const std::vector<Line>& lines,
                          std::vector<std::shared_ptr<ns::View>> buttons, bool animated) {
    title_->setStringValue(title);

    bool rolling = false;
    std::vector<std::optional<SettingsWordsStage::Words>> captured;
    // Rolling needs the same number of lines, since old and new are paired by index, and a window,
    // since capturing uses its scale. The earlier roll is stopped first so that its label is
    // opaque again when captured. Captures are taken before the strings change below, or the old
    // words would be lost.
    if (animated && lines.size() == lines_.size() && window()) {
        stopRolling();
        if (!DisplayOptions::currentReduceMotion()) {
            for (const auto& label : lines_) captured.push_back(capture(*label));
            rolling = true;
        }
    } else {
        stopRolling();
    }

    // With an equal count the labels are reused and keep their place in the view tree; otherwise
    // all of them are rebuilt.
    if (lines.size() == lines_.size()) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            lines_[i]->setStringValue(lines[i].text);
            lines_[i]->setSelectable(lines[i].isSelectable);
        }
    } else {
        for (const auto& label : lines_) label->removeFromSuperview();
        lines_.clear();
        for (const auto& line : lines) {
            auto label = ns::TextField::wrappingLabel(line.text);
            label->setFont(ns::Font::systemFont(12));
            label->setTextColor(ns::Color::secondaryLabelColor());
            label->setLineBreakMode(ct::LineBreakMode::byWordWrapping);
            label->setAlignment(ct::TextAlignment::center);
            label->setSelectable(line.isSelectable);
            lines_.push_back(std::move(label));
        }
    }

    // Buttons present in both lists are left in place, so a view passed again is not taken out and
    // put back.
    for (const auto& old : buttons_)
        if (std::find(buttons.begin(), buttons.end(), old) == buttons.end()) old->removeFromSuperview();
    buttons_ = std::move(buttons);

    const auto self = shared_from_this();
    for (const auto& label : lines_)
        if (label->superview() != self) addSubview(label);
    for (const auto& button : buttons_)
        if (button->superview() != self) addSubview(button);

    setNeedsLayout(true);
    if (rolling) {
        // The labels need their new frames before rollFrom() captures the new words, because a
        // capture records position as well as text.
        layoutSubtreeIfNeeded();
        rollFrom(captured);
    }
}

// The stage is created on the first capture that needs it, then kept and reused by later rolls.
SettingsWordsStage& SettingsHero::ensureStage() {
    if (!stage_) {
        stage_ = SettingsWordsStage::make();
        stage_->setVibrant(true);
        stage_->setFrame(bounds());
        addSubview(stage_);
    }
    return *stage_;
}

// Records all the stage needs to draw a label's words: text, font, colour, position and a rendered
// picture. Returns nothing when the text is empty, has no font or window, does not fit on one
// line, or cannot be rendered.
std::optional<SettingsWordsStage::Words> SettingsHero::capture(ns::TextField& label) {
    const std::string text = label.stringValue();
    auto font = label.font();
    auto win = window();
    if (text.empty() || !font || !win) return std::nullopt;

    ct::Attributes a;
    a.font = font->ctFont();
    const cg::Size size = ns::size(ct::AttributedString(text, a));
    auto cell = label.cell();
    const cg::Rect rect = cell ? cell->titleRect(label.bounds()) : label.bounds();
    // Only a text on one line rolls; a wrapped one is swapped.
    if (size.width > rect.size.width + 0.5 || !(rect.size.height < 1.5 * size.height)) return std::nullopt;

    auto& stage = ensureStage();
    const double scale = win->backingScaleFactor();
    auto snapshot = SettingsWordsStage::render(label, scale);
    if (!snapshot) return std::nullopt;

    SettingsWordsStage::Words words;
    words.text = text;
    words.font = font;
    words.color = label.textColor() ? label.textColor() : ns::Color::secondaryLabelColor();
    // The picture's bottom-left corner, in the unflipped stage.
    const cg::Rect inStage = stage.convertFrom(label.bounds(), &label);
    words.origin = {inStage.minX(), inStage.minY()};
    words.appearance = effectiveAppearance();
    words.scale = scale;
    words.drawn = snapshot;
    // Half the spare width goes on each side, matching the labels' centred alignment: a text of 80
    // in a rectangle of 100 starting at 2 begins at 12.
    words.textX = rect.minX() + (rect.size.width - size.width) * 0.5;
    return words;
}

// Rolls the first line whose text changed and returns, so further changed lines are simply
// swapped. A line that could not be captured ends the search, even if a later line could roll.
void SettingsHero::rollFrom(const std::vector<std::optional<SettingsWordsStage::Words>>& captured) {
    for (std::size_t i = 0; i < lines_.size() && i < captured.size(); ++i) {
        if (!captured[i]) return;
        auto& label = *lines_[i];
        if (label.stringValue() == captured[i]->text) continue;

        auto next = capture(label);
        if (!next || !stage_) return;
        // Adding the stage again puts it in front of labels and buttons added since; stage_ keeps
        // it alive in between.
        stage_->removeFromSuperview();
        addSubview(stage_);
        const double duration = stage_->roll(*captured[i], *next);
        label.setAlphaValue(0);
        // Each stopRolling() raises turn_, so an overtaken timer does nothing. A roll that noted 5
        // finds 6 after the next update and leaves the newer roll alone.
        const long noted = turn_;
        std::weak_ptr<SettingsHero> weak = std::static_pointer_cast<SettingsHero>(shared_from_this());
        dispatch::main().asyncAfter(duration, [weak, noted] {
            auto self = weak.lock();
            if (self && self->turn_ == noted) self->stopRolling();
        });
        return;
    }
}

// Runs at a roll's end and before new content alike. All lines are made opaque, so it need not
// know which one was rolling.
void SettingsHero::stopRolling() {
    ++turn_;
    if (stage_) stage_->show(std::nullopt);
    for (const auto& label : lines_) label->setAlphaValue(1);
}

// The width is ignored, as lines wrap at the fixed lineWidth. Each line brings its own gap above
// it, the button row counts its tallest button, and its gap is added only when there are buttons.
// The picture's height is counted even without a picture.
cg::Float SettingsHero::height(cg::Float) const {
    cg::Float lines = 0;
    for (const auto& label : lines_) {
        label->setPreferredMaxLayoutWidth(lineWidth);
        lines += label->fittingSize().height + spacing_.line;
    }
    cg::Float buttons = 0;
    for (const auto& button : buttons_) buttons = std::max(buttons, button->intrinsicContentSize().height);
    if (!buttons_.empty()) buttons += spacing_.button;
    return std::ceil(spacing_.foot + buttons + spacing_.top + pictureSize_.height + spacing_.picture +
                     title_->fittingSize().height + lines);
}

void SettingsHero::layout() {
    SettingsRowView::layout();
    const cg::Float W = bounds().size.width;
    if (stage_) stage_->setFrame(bounds());
    if (picture_) {
        const cg::Float width = std::min(W, pictureSize_.width);
        picture_->setFrame({std::round((W - width) / 2), spacing_.top, width, pictureSize_.height});
    }
    const cg::Size titleSize = title_->fittingSize();
    const cg::Float titleWidth = std::min(W, titleSize.width);
    cg::Float y = spacing_.top + pictureSize_.height + spacing_.picture;
    title_->setFrame({std::round((W - titleWidth) / 2), y, titleWidth, titleSize.height});
    y += titleSize.height;
    for (const auto& label : lines_) {
        label->setPreferredMaxLayoutWidth(lineWidth);
        const cg::Size fit = label->fittingSize();
        const cg::Float width = std::min({W, lineWidth, fit.width});
        y += spacing_.line;
        label->setFrame({std::round((W - width) / 2), y, width, fit.height});
        y += fit.height;
    }
    cg::Float total = 0;
    for (const auto& button : buttons_) total += button->intrinsicContentSize().width;
    // Gaps lie only between buttons, hence one fewer than their number; the check for an empty
    // list keeps size() - 1 from wrapping around. Buttons of 80 and 100 make 188, so at a width of
    // 400 they start at 106 and 194.
    if (!buttons_.empty()) total += buttonGap * cg::Float(buttons_.size() - 1);
    cg::Float x = std::round((W - total) / 2);
    y += spacing_.button;
    for (const auto& button : buttons_) {
        const cg::Size size = button->intrinsicContentSize();
        button->setFrame({x, y, size.width, size.height});
        x += size.width + buttonGap;
    }
}

} // namespace corvane
