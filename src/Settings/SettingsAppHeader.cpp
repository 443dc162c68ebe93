/*
 * Shows the app's picture, name and version line with an update button, and below them an optional
 * switch for automatic checks. `apply` is the single way in for new state: it compares the new
 * `Updates` with the last one and touches only what differs, so the row and its switch survive
 * ordinary refreshes. User actions leave through the callbacks `onCheck`, `onRestart` and
 * `onAutomaticChecks`.
 */
#include "Settings/SettingsAppHeader.h"

#include "AppKit/ImageView.h"
#include "AppKit/Switch.h"

namespace corvane {

namespace {

using Kind = SettingsUpdateActivity::Kind;
const std::string automaticTitle = "Automatically check for updates";

} // namespace

std::shared_ptr<SettingsAppHeader> SettingsAppHeader::make(std::shared_ptr<ns::View> picture, std::string name,
                                                           std::string version, const Updates& updates) {
    auto header = std::make_shared<SettingsAppHeader>(std::move(picture), std::move(name), std::move(version));
    header->apply(updates);
    return header;
}

std::shared_ptr<SettingsAppHeader> SettingsAppHeader::make(std::shared_ptr<ns::Image> image, std::string name,
                                                           std::string version, const Updates& updates) {
    auto view = ns::ImageView::make(std::move(image));
    view->setImageScaling(ns::ImageScaling::proportionallyUpOrDown);
    // Hides the picture from assistive technology as an element of its own.
    view->setAccessibilityElement(false);
    return make(std::shared_ptr<ns::View>(view), std::move(name), std::move(version), updates);
}

SettingsAppHeader::SettingsAppHeader(std::shared_ptr<ns::View> picture, std::string name, std::string version)
    : SettingsStackView(cg::Rect{}), name_(std::move(name)), version_(std::move(version)),
      hero_(SettingsHero::make(std::move(picture), {88, 88}, SettingsHero::Spacing{0, 2, 2, 14, 8}, 20)) {}

// A failure reason comes before any version text. A found update without a known version number
// gets the more general sentence.
std::string SettingsAppHeader::versionLine(const Updates& u) const {
    if (u.activity.kind == Kind::failed || u.activity.kind == Kind::updateFailed) return u.activity.reason;
    if (u.found && u.available) return "Version " + *u.available + " is available. You have " + version_ + ".";
    if (u.found) return "An update is available. You have version " + version_ + ".";
    return "Version " + version_;
}

void SettingsAppHeader::apply(const Updates& updates) {
    // The first call always gets through because `updates_` is still empty. The old value is
    // copied before it is overwritten, since the comparisons below need it.
    if (updates_ && *updates_ == updates) return;
    const std::optional<Updates> previous = updates_;
    updates_ = updates;

    // Made here and not in the constructor, because `shared_from_this` works only once a shared
    // pointer owns the header. The weak capture keeps the button from holding its own header
    // alive.
    if (!button_) {
        std::weak_ptr<SettingsAppHeader> weak = std::static_pointer_cast<SettingsAppHeader>(shared_from_this());
        auto capsule = SettingsCapsuleButton::make("Check for Updates…", SettingsCapsuleButton::Size::large, true, false,
                                                   [weak] {
                                                       if (auto self = weak.lock()) self->pressed();
                                                   });
        button_ = SettingsUpdateButton::make(capsule, {"Check for Updates…", "Update Now", "Restart Now"});
    }
    button_->setTitle(updates.found ? "Update Now" : "Check for Updates…");
    button_->setCanCheck(updates.canCheck);
    button_->setActivity(updates.activity);

    const std::string line = versionLine(updates);
    if (!previous) {
        hero_->update(name_, {{line, true}}, {button_}, false);
    } else if (versionLine(*previous) != line) {
        // A longer line may wrap, so the height is measured on both sides of the update and the
        // callback runs only if it changed.
        const cg::Float before = hero_->height(bounds().size.width);
        hero_->update(name_, {{line, true}}, {button_}, true);
        if (hero_->height(bounds().size.width) != before && hero_->onHeightChange) hero_->onHeightChange();
    }

    // An empty value means no row at all. Items are rebuilt only when the row appears or goes; a
    // changed value just moves the existing switch.
    const std::optional<bool> next = updates.checksAutomatically;
    const std::optional<bool> old = previous ? previous->checksAutomatically : std::nullopt;
    if (!previous) {
        setItemsWith(next ? makeAutomaticRow(*next) : nullptr);
    } else if (next && !old) {
        setItemsWith(makeAutomaticRow(*next));
    } else if (next && old) {
        // The switch may already show the new value because the user has just flipped it, so it is
        // set only when it differs.
        if (automaticRow_ && automaticRow_->isOn() != *next) automaticRow_->setIsOn(*next);
    } else if (!next && old) {
        setItemsWith(nullptr);
    }
}

std::shared_ptr<SettingsSwitchRow> SettingsAppHeader::makeAutomaticRow(bool on) {
    std::weak_ptr<SettingsAppHeader> weak = std::static_pointer_cast<SettingsAppHeader>(shared_from_this());
    auto row = SettingsSwitchRow::make(automaticTitle, std::nullopt, std::nullopt, on, [weak](bool isOn) {
        auto self = weak.lock();
        if (self && self->onAutomaticChecks) self->onAutomaticChecks(isOn);
    });
    row->setEnabled(true);
    if (row->control()) row->control()->setAccessibilityLabel(automaticTitle);
    return row;
}

// The hero is always the first item. A null row also clears `automaticRow_`, so no stale switch is
// updated later.
void SettingsAppHeader::setItemsWith(std::shared_ptr<SettingsSwitchRow> row) {
    automaticRow_ = std::move(row);
    std::vector<Item> items{View{hero_, 16}};
    if (automaticRow_) items.push_back(Group{std::nullopt, {automaticRow_}, std::nullopt});
    setItems(items);
}

void SettingsAppHeader::pressed() {
    if (!updates_) return;
    // The activity decides the action, not the button's title: "Update Now" in the idle state also
    // goes through `onCheck`. Kinds not listed ignore the press.
    switch (updates_->activity.kind) {
    case Kind::idle:
    case Kind::upToDate:
    case Kind::failed:
    case Kind::updateFailed:
        if (onCheck) onCheck();
        break;
    case Kind::ready:
        if (onRestart) onRestart();
        break;
    default: break;
    }
}

} // namespace corvane
