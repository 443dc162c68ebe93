/*
 * Lays out a settings row around a switch and routes clicks to it. The switch holds the on state
 * itself; the row keeps no copy. A flip by the user, on the switch or through mouseDown() on the
 * text, comes back through flipped() to onChange. The info button takes room from the text and can
 * make the subtitle wrap further, so height() and layout() must compute the same text width.
 * setInfo() and setOnPlay() can add or remove their buttons later, and ask for a new layout when
 * they do.
 */
#include "Settings/SettingsSwitchRow.h"

#include "AppKit/Color.h"
#include "AppKit/Event.h"
#include "AppKit/Font.h"
#include "AppKit/Switch.h"
#include "AppKit/TextField.h"
#include "Settings/SettingsInfoButton.h"
#include "Settings/SettingsMetrics.h"
#include "Settings/SettingsPixels.h"
#include "Settings/SettingsPlayButton.h"
#include "Settings/SettingsTileView.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

cg::Float centred(cg::Float rowHeight, cg::Float h) { return std::round((rowHeight - h) / 2); }

// A click is on a label's text inside its frame narrowed to its fitting width.
bool onText(const ns::TextField& label, cg::Point p) {
    cg::Rect f = label.frame();
    f.size.width = std::min(label.fittingSize().width, f.size.width);
    return !label.isHidden() && f.contains(p);
}

} // namespace

std::shared_ptr<SettingsSwitchRow> SettingsSwitchRow::make(std::string title, std::optional<std::string> subtitle,
                                                           std::optional<SettingsTile> tile, bool isOn,
                                                           std::function<void(bool)> onChange) {
    auto row = std::make_shared<SettingsSwitchRow>();
    row->onChange = std::move(onChange);
    row->title_ = ns::TextField::label(title);
    row->title_->setFont(ns::Font::systemFont(13));
    row->title_->setTextColor(ns::Color::labelColor());
    row->title_->setLineBreakMode(ct::LineBreakMode::byTruncatingTail);
    row->title_->setSelectable(false);
    if (subtitle) {
        row->subtitle_ = ns::TextField::wrappingLabel(*subtitle);
        row->subtitle_->setFont(ns::Font::systemFont(11));
        row->subtitle_->setTextColor(ns::Color::secondaryLabelColor());
        row->subtitle_->setLineBreakMode(ct::LineBreakMode::byWordWrapping);
        row->subtitle_->setSelectable(false);
    }
    if (tile) row->symbol_ = SettingsTileView::make(*tile, SettingsTileView::Look::alone, 22);
    // The row owns the switch and the switch this callback, so a strong capture would keep both
    // alive for good.
    std::weak_ptr<SettingsSwitchRow> weak = row;
    row->control_ = ns::Switch::make([weak](const std::shared_ptr<ns::Control>&) {
        if (auto r = weak.lock()) r->flipped();
    });
    row->control_->setControlSize(ns::ControlSize::small);
    row->control_->setState(isOn ? ns::ControlStateValue::on : ns::ControlStateValue::off);
    row->control_->setAccessibilityLabel(title);
    if (row->symbol_) row->addSubview(row->symbol_);
    row->addSubview(row->title_);
    if (row->subtitle_) row->addSubview(row->subtitle_);
    row->addSubview(row->control_);
    row->setAccessibilityElement(false);
    return row;
}

bool SettingsSwitchRow::isOn() const { return control_->state() == ns::ControlStateValue::on; }

void SettingsSwitchRow::setIsOn(bool on) { control_->setState(on ? ns::ControlStateValue::on : ns::ControlStateValue::off); }

// Dims the text and disables the switch; the info and play buttons are left as they are. The early
// return relies on a new row being enabled, with the colours make() gave it.
void SettingsSwitchRow::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    control_->setEnabled(on);
    control_->setAccessibilityEnabled(on);
    title_->setTextColor(on ? ns::Color::labelColor() : ns::Color::tertiaryLabelColor());
    if (subtitle_) subtitle_->setTextColor(on ? ns::Color::secondaryLabelColor() : ns::Color::tertiaryLabelColor());
}

void SettingsSwitchRow::setInfo(std::optional<SettingsInfo> info) {
    info_ = std::move(info);
    // The old button goes even when new info follows, as a button is built for one info and title.
    // Passing nothing just removes it.
    if (infoButton_) infoButton_->removeFromSuperview();
    infoButton_.reset();
    if (info_) {
        infoButton_ = SettingsInfoButton::make(*info_, title_->stringValue());
        addSubview(infoButton_, ns::WindowOrderingMode::below, control_);
    }
    setNeedsLayout(true);
}

void SettingsSwitchRow::setOnPlay(std::function<void(std::function<void()>)> onPlay) {
    onPlay_ = std::move(onPlay);
    if (!onPlay_) {
        if (playButton_) playButton_->removeFromSuperview();
        playButton_.reset();
        setNeedsLayout(true);
        return;
    }
    std::weak_ptr<SettingsSwitchRow> weak = std::static_pointer_cast<SettingsSwitchRow>(self());
    // Looks up onPlay_ at the moment of the press, so the current handler runs, and holds the row
    // weakly because the row owns the button that stores this.
    auto forward = [weak](std::function<void()> completion) {
        if (auto r = weak.lock(); r && r->onPlay_) r->onPlay_(std::move(completion));
    };
    if (playButton_) {
        playButton_->onPlay = forward;
        return;
    }
    playButton_ = SettingsPlayButton::make(title_->stringValue());
    playButton_->onPlay = forward;
    addSubview(playButton_);
    setNeedsLayout(true);
}

void SettingsSwitchRow::flipped() {
    if (onChange) onChange(isOn());
}

// With a tile: 12 margin + 22 tile + 7 gap = 41.
cg::Float SettingsSwitchRow::textX() const { return symbol_ ? 41 : 12; }
cg::Float SettingsSwitchRow::infoRoom() const { return infoButton_ ? infoButton_->side() + 5 : 0; }

// The text gets what the tile, switch and info button leave: a row 460 wide with no tile or info
// and a 30-point switch has 460 - 12 - 12 - 30 - 12 = 394. A 16-point title over a 28-point
// subtitle then needs 16 + 2 + 28 + 22 = 68, where the 22 is 11 above and 11 below. Without a
// subtitle the width does not matter.
cg::Float SettingsSwitchRow::height(cg::Float width) const {
    if (!subtitle_) return SettingsMetrics::rowHeight;
    const cg::Float tw = width - textX() - 12 - control_->intrinsicContentSize().width - infoRoom() - 12;
    subtitle_->setPreferredMaxLayoutWidth(std::max<cg::Float>(0, tw));
    const cg::Float h = std::ceil(title_->fittingSize().height + 2 + subtitle_->fittingSize().height + 22);
    return std::max<cg::Float>(SettingsMetrics::rowHeight, h);
}

void SettingsSwitchRow::setFrameSize(cg::Size s) {
    SettingsRowView::setFrameSize(s);
    setNeedsLayout(true);
}

void SettingsSwitchRow::layout() {
    const cg::Float W = bounds().size.width, H = bounds().size.height;
    const cg::Size sw = control_->intrinsicContentSize();
    // The switch goes first, since the info button is placed from its frame.
    control_->setFrame({W - 12 - sw.width, centred(H, sw.height), sw.width, sw.height});
    const cg::Rect c = control_->frame();
    if (infoButton_) {
        const cg::Float s = infoButton_->side();
        infoButton_->setFrame(nearestPixelRect(*this, {c.minX() - 5 - s, c.midY() - s / 2, s, s}));
    }
    if (symbol_) symbol_->setFrame({12, centred(H, 22), 22, 22});
    const cg::Float x = textX();
    const cg::Float tw = std::max<cg::Float>(0, W - x - 12 - sw.width - infoRoom() - 12);
    const cg::Float th = title_->fittingSize().height;
    if (subtitle_) {
        subtitle_->setPreferredMaxLayoutWidth(tw);
        const cg::Float sh = subtitle_->fittingSize().height;
        const cg::Float y = std::round((H - th - 2 - sh) / 2);
        title_->setFrame({x, y, tw, th});
        subtitle_->setFrame({x, y + th + 2, tw, sh});
    } else {
        title_->setFrame({x, centred(H, th), tw, th});
    }
    // Comes last, because place() is handed the title, whose frame has to be current.
    if (playButton_) playButton_->place(*title_, *this);
}

// performClick() toggles the switch and fires its action, so a click on the text reports like one
// on the switch. In a 394-point title frame holding 90 points of text, the other 304 do not
// respond.
void SettingsSwitchRow::mouseDown(const ns::Event& e) {
    if (!enabled_) return;
    const cg::Point p = convertFrom(e.locationInWindow(), nullptr);
    if (onText(*title_, p) || (subtitle_ && onText(*subtitle_, p))) control_->performClick();
}

} // namespace corvane
