/*
 * Builds the row's subviews once and places them by hand from the row's width. height() and
 * layout() share textWidth() and textHeight(), so the height a caller reserves matches the
 * wrapping that layout() produces. The margins are repeated as plain numbers in both, and must be
 * changed together.
 */
#include "Settings/SettingsCreditRow.h"

#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/Image.h"
#include "AppKit/ImageView.h"
#include "AppKit/TextField.h"
#include "CoreGraphics/Color.h"

#include <algorithm>
#include <cmath>

namespace corvane {

std::shared_ptr<SettingsCreditRow> SettingsCreditRow::make(std::string name, std::string text,
                                                           std::shared_ptr<ns::Image> picture, std::function<void()> action) {
    auto row = std::make_shared<SettingsCreditRow>();
    row->name_ = ns::TextField::label(name);
    row->name_->setFont(ns::Font::systemFont(13));
    row->name_->setTextColor(ns::Color::labelColor());
    row->name_->setLineBreakMode(ct::LineBreakMode::byTruncatingTail);
    row->text_ = ns::TextField::wrappingLabel(text);
    row->text_->setFont(ns::Font::systemFont(11));
    row->text_->setTextColor(ns::Color::secondaryLabelColor());
    row->text_->setLineBreakMode(ct::LineBreakMode::byWordWrapping);
    row->setUpPress(name + ", " + text, std::move(action));
    row->picture_ = ns::ImageView::make(std::move(picture));
    row->picture_->setWantsLayer(true);
    row->picture_->layer()->setBackgroundColor(cg::Color::srgb(0.5, 0.5, 0.5, 0.3));
    row->picture_->layer()->setCornerRadius(90.0 / 11.0);
    row->picture_->layer()->setCornerCurve("continuous");
    // Without this the corner radius would shape only the grey background and leave the picture's
    // corners square.
    row->picture_->layer()->setMasksToBounds(true);
    // The image view here has no content tint: the tint travels as the symbol's palette colour.
    auto arrow = ns::Image::systemSymbol("arrow.up.forward.app.fill");
    // The symbol lookup may give null. The row then has an arrow view with no image, which the
    // measuring and layout code count as zero wide.
    if (arrow)
        arrow = arrow->withSymbolConfiguration(ns::SymbolConfiguration::make(17, ct::fontweight::medium)
                                                   .applying(ns::SymbolConfiguration::palette({ns::Color::secondaryLabelColor()})));
    row->arrow_ = ns::ImageView::make(arrow);
    row->addSubview(row->picture_);
    row->addSubview(row->name_);
    row->addSubview(row->text_);
    row->addSubview(row->arrow_);
    return row;
}

// Takes off the right margin of 12, the arrow, a gap of 8 and the left inset of 52: a row 400 wide
// with an arrow 20 wide leaves 308. A very narrow row gives 0, not a negative width.
cg::Float SettingsCreditRow::textWidth(cg::Float width) const {
    const cg::Float arrow = arrow_->image() ? arrow_->image()->size().width : 0;
    return std::max<cg::Float>(0, width - 12 - arrow - 8 - 52);
}

cg::Float SettingsCreditRow::textHeight(cg::Float width) const {
    // The wrap width must be set before fittingSize() is read, or the height would belong to an
    // earlier width.
    text_->setPreferredMaxLayoutWidth(textWidth(width));
    return std::ceil(text_->fittingSize().height);
}

// The content is at least as tall as the 30-point picture, plus 11 above and below. A name of 16
// and a text of 28 give 45 + 22 = 67; the minimum is 52.
cg::Float SettingsCreditRow::height(cg::Float width) const {
    return std::ceil(std::max<cg::Float>(30, name_->fittingSize().height + 1 + textHeight(width)) + 22);
}

void SettingsCreditRow::setFrameSize(cg::Size s) {
    SettingsPressRow::setFrameSize(s);
    setNeedsLayout(true);
}

void SettingsCreditRow::layout() {
    const cg::Float W = bounds().size.width;
    picture_->setFrame({12, 11, 30, 30});
    const cg::Float tw = textWidth(W);
    const cg::Float nh = name_->fittingSize().height;
    name_->setFrame({52, 11, tw, nh});
    text_->setFrame({52, 11 + nh + 1, tw, textHeight(W)});
    const cg::Size a = arrow_->image() ? arrow_->image()->size() : cg::Size{0, 0};
    // Centred on the picture, not on the row, so it stays beside the name when the text wraps to
    // many lines. An arrow 17 high goes to 26 - 8.5 = 17.5, rounded to 18.
    arrow_->setFrame({W - 12 - a.width, std::round(picture_->frame().midY() - a.height / 2), a.width, a.height});
}

} // namespace corvane
