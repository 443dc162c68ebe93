/*
 * Builds a row from its parts and lays them out by hand. make creates the subviews and connects
 * the press; layout then fixes the tile at the left and the chevron at the right, and gives the
 * texts the width left between them. The optional tile and subtitle stay null when not given, and
 * both height and layout choose their case by that.
 */
#include "Settings/SettingsLinkRow.h"

#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/Image.h"
#include "AppKit/ImageView.h"
#include "AppKit/TextField.h"
#include "Settings/SettingsTileView.h"

#include <algorithm>
#include <cmath>

namespace corvane {

std::shared_ptr<SettingsLinkRow> SettingsLinkRow::make(std::string title, std::optional<std::string> subtitle,
                                                       std::optional<SettingsTile> tile, std::function<void()> action) {
    auto row = std::make_shared<SettingsLinkRow>();
    // The side of 30 is repeated in layout, so the two must change together.
    if (tile) row->tile_ = SettingsTileView::make(*tile, SettingsTileView::Look::plate, 30);
    const auto label = [](const std::string& text, double size, std::shared_ptr<ns::Color> color) {
        auto l = ns::TextField::label(text);
        l->setFont(ns::Font::systemFont(size));
        l->setTextColor(std::move(color));
        l->setLineBreakMode(ct::LineBreakMode::byTruncatingTail);
        l->setSelectable(false);
        return l;
    };
    row->title_ = label(title, 13, ns::Color::labelColor());
    if (subtitle) row->subtitle_ = label(*subtitle, 11, ns::Color::secondaryLabelColor());
    // Title and subtitle are passed on as one string: "Backup" and "Daily" give "Backup, Daily".
    row->setUpPress(subtitle ? title + ", " + *subtitle : title, std::move(action));
    if (row->tile_) row->addSubview(row->tile_);
    row->addSubview(row->title_);
    if (row->subtitle_) row->addSubview(row->subtitle_);
    auto chevron = ns::Image::systemSymbol("chevron.right");
    // The image view here has no content tint: the tint travels as the symbol's one palette colour.
    if (chevron)
        chevron = chevron->withSymbolConfiguration(ns::SymbolConfiguration::make(12, ct::fontweight::semibold)
                                                       .applying(ns::SymbolConfiguration::palette({ns::Color::tertiaryLabelColor()})));
    row->chevron_ = ns::ImageView::make(chevron);
    row->addSubview(row->chevron_);
    return row;
}

// With a tile, 52 leaves 11 points above and below its 30.
cg::Float SettingsLinkRow::height(cg::Float) const { return subtitle_ || tile_ ? 52 : 42; }

void SettingsLinkRow::setFrameSize(cg::Size s) {
    SettingsPressRow::setFrameSize(s);
    // The frames set in layout derive from the bounds, so a new size makes them stale.
    setNeedsLayout(true);
}

void SettingsLinkRow::layout() {
    const cg::Float W = bounds().size.width, H = bounds().size.height;
    const auto centred = [H](cg::Float h) { return std::round((H - h) / 2); };
    cg::Float x = 12;
    if (tile_) {
        tile_->setFrame({12, centred(30), 30, 30});
        x = tile_->frame().maxX() + 10;
    }
    // The symbol may be missing; the chevron then takes no width, but its margins remain.
    const cg::Size c = chevron_->image() ? chevron_->image()->size() : cg::Size{0, 0};
    chevron_->setFrame({W - 12 - c.width, centred(c.height), c.width, c.height});
    // In a row 363 wide with a tile and a chevron 8 wide, the chevron starts at 343 and x is 52,
    // so the texts get 343 - 8 - 52 = 283. A row too narrow gives 0 rather than a negative width.
    const cg::Float tw = std::max<cg::Float>(0, chevron_->frame().minX() - 8 - x);
    const cg::Float th = title_->fittingSize().height;
    if (subtitle_) {
        const cg::Float sh = subtitle_->fittingSize().height;
        // Centres both texts as one block with a 1-point gap: heights 16 and 14 in a row of 52
        // give 10.5, rounded to 11, and the subtitle starts at 28.
        const cg::Float y = std::round((H - th - 1 - sh) / 2);
        title_->setFrame({x, y, tw, th});
        subtitle_->setFrame({x, y + th + 1, tw, sh});
    } else {
        title_->setFrame({x, centred(th), tw, th});
    }
}

} // namespace corvane
