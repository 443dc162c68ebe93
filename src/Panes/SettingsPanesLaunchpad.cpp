// The Launchpad pane (how the open launcher looks and feels, above a live miniature of it) and
// the About pane (the header with its version and updates, the community and mail links, a
// credit and the ownership footer).

#include "Panes/SettingsPanes.h"

#include "AppKit/Application.h"
#include "AppKit/Image.h"
#include "AppKit/Workspace.h"
#include "CoreText/Font.h"
#include "Foundation/Bundle.h"
#include "Icons/AppIconView.h"
#include "Menus/CorvaneLinks.h"
#include "Miniature/ViewMiniature.h"
#include "Platform/DisplayOptions.h"
#include "Settings/SettingsAppHeader.h"
#include "Settings/SettingsCreditRow.h"
#include "Settings/SettingsHaptics.h"
#include "Settings/SettingsLinkRow.h"
#include "Settings/SettingsSoonRow.h"
#include "Settings/SettingsSwitchRow.h"

#include <algorithm>
#include <ctime>
#include <optional>

namespace corvane {

namespace {

using Kind = SettingsPanes::Change::Kind;

// The credit: a developer whose own app's settings window this one follows.
constexpr const char* creditName = "Ilse Varga";
constexpr const char* creditText = "The settings window of Quillmark, Ilse's own app, inspired this one.";
// Resource name without its extension; aboutPane looks it up as a png in the symbols bundle.
constexpr const char* creditPicture = "IlseVarga";

// The URL is captured by value, so the callback may be kept by a row long after the caller's
// argument is gone.
std::function<void()> opening(const ns::URL& url) {
    return [url] { ns::Workspace::shared()->open(url); };
}

ns::URL mainBundleURL() {
    const auto bundle = ns::Bundle::main();
    // Callers always get a URL to work with; without a main bundle it is the root directory.
    return bundle ? bundle->bundleURL() : ns::URL::fileURL("/", true);
}

// A string entry of the main bundle's information dictionary, "0" when missing or not a string.
std::string infoString(const char* key) {
    const auto bundle = ns::Bundle::main();
    if (!bundle) return "0";
    const auto value = bundle->objectForInfoDictionaryKey(key);
    const auto* text = value ? value->stringValue() : nullptr;
    return text ? *text : "0";
}

} // namespace

// The named bundle symbol is used only when the bundle is there and the lookup finds it. Otherwise
// the tile takes a different symbol with a null bundle, keeping the same colours and weight.
SettingsTile SettingsPanes::launchpadTile(const std::shared_ptr<const ns::Bundle>& symbols) {
    if (symbols && ns::Image::symbol("searchbar.grid.3x2"))
        return SettingsTile::makeHex("searchbar.grid.3x2", symbols, 0x4DB5FF, 0x0A6BFF, 0.579, ct::fontweight::semibold);
    return SettingsTile::makeHex("square.grid.3x3.fill", nullptr, 0x4DB5FF, 0x0A6BFF, 0.52, ct::fontweight::semibold);
}

SettingsTile SettingsPanes::aboutTile() {
    return SettingsTile::makeHex("info.circle.fill", nullptr, 0xA9AFBD, 0x6C7385, 0.62, ct::fontweight::semibold);
}

SettingsTile SettingsPanes::appLibraryTile(const std::shared_ptr<const ns::Bundle>& symbols) {
    if (symbols && ns::Image::symbol("searchbar.grid.large"))
        return SettingsTile::makeHex("searchbar.grid.large", symbols, 0xFFC84A, 0xFF8A1E, 0.579, ct::fontweight::semibold);
    return SettingsTile::makeHex("square.grid.2x2.fill", nullptr, 0xFFC84A, 0xFF8A1E, 0.52, ct::fontweight::semibold);
}

// The same two-step choice as launchpadTile: both the bundle and its symbol must be present, else
// another symbol with a null bundle stands in.
SettingsTile SettingsPanes::communityTile(const std::shared_ptr<const ns::Bundle>& symbols) {
    if (symbols && ns::Image::symbol("discord"))
        return SettingsTile::make("discord", symbols, 0.345, 0.396, 0.949, 0.478);
    return SettingsTile::make("bubble.left.and.bubble.right.fill", nullptr, 0.345, 0.396, 0.949, 0.5);
}

SettingsTile SettingsPanes::mailTile() {
    return SettingsTile::make("envelope.fill", nullptr, 0.039, 0.478, 1.0, 0.5);
}

namespace panesnotices {

// Made on first use from the power source (tests forget it with the other notices); main thread.
std::optional<SettingsInfo>& lowPowerIcons() {
    static std::optional<SettingsInfo> info;
    return info;
}

} // namespace panesnotices

// Builds the notice once and then returns the stored one. The reference points into that slot, so
// it must not be kept across a reset of the slot.
const SettingsInfo& SettingsPanes::lowPowerIconsNotice() {
    auto& info = panesnotices::lowPowerIcons();
    if (!info) {
        // One word choice serves both the sentence and the link's title, so the two cannot
        // disagree.
        const std::string place = hasInternalBattery() ? "Battery settings" : "Energy settings";
        info = SettingsInfo::lowPower(
            "Live icons are paused while Low Power Mode is on. To see them, turn off Low Power Mode in " + place + ".",
            SettingsInfo::Link{place, opening(batterySettingsURL())});
    }
    return *info;
}

// The year is a parameter so that the text does not depend on the clock; aboutPane passes
// currentYear().
std::string SettingsPanes::ownershipNotice(int year) {
    return "\u00a9 " + std::to_string(year) + " Velk. Corvane is a product of Velk; all rights reserved.";
}

int SettingsPanes::currentYear() {
    // The C library's calendar is the Gregorian one whatever the user prefers.
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    // tm_year counts from 1900, so 125 stands for 2025. The fields are local time, so the year
    // turns at the user's own midnight.
    return parts.tm_year + 1900;
}

// Builds the miniature first and the switches after it, because the play hook is only attached
// when a miniature exists. The switches are kept in members so that updateAppearancePane can
// adjust them later without building the pane again.
SettingsWindow::Pane SettingsPanes::appearancePane(const State& state, const std::shared_ptr<ns::Screen>& screen) {
    // Clears the previous pane's miniature and rows. Without a screen no new miniature is made,
    // and the checks on miniature_ below rely on it being null then.
    retireAppearancePane();
    std::optional<SettingsPreview> preview;
    if (screen) {
        const auto grid = ViewMiniature::gridLayout(*screen, state.showsDock, false);
        // The callback is asked for a page that fits the grid: 7 columns and 5 rows ask for 35
        // places. Without a callback the page is a default one.
        const auto page = openingPage_ ? openingPage_(grid.columns * grid.rows) : OpeningPage{};
        miniature_ = ViewMiniature::make(screen, {page.contents, page.page, page.count}, state.dims, state.showsDock,
                                         state.showsAppNames, mainBundleURL());
        // A reported width below 1 is raised to 1 and one above maxWidth is cut to it.
        preview = SettingsPreview::make(miniature_, miniature_->previewAspect(),
                                        std::clamp(miniature_->previewWidth(), 1.0, ViewMiniature::maxWidth));
    }

    // Each switch changes the preview first, then reports.
    std::weak_ptr<SettingsPanes> weak = weak_from_this();
    // The rows are held by this object, so their callbacks hold it weakly; a strong pointer would
    // form a cycle. Kind and preview are copied because the callback outlives this call. An empty
    // preview function means the switch only reports.
    const auto switchRow = [&](const char* title, bool on, Kind kind, std::function<void(SettingsPanes&, bool)> preview) {
        return SettingsSwitchRow::make(title, std::nullopt, std::nullopt, on, [weak, kind, preview](bool now) {
            const auto self = weak.lock();
            if (!self) return;
            if (preview) preview(*self, now);
            self->report(Change::toggle(kind, now));
        });
    };
    animatesAppsRow_ = switchRow("Fly-in animation", state.animatesAppsIn, Kind::animatesAppsIn, {});
    // Reduce Motion is read once, here, so a later change of that option shows only when the pane
    // is built again. The read asserts the main thread, which binds this method to it as well.
    if (miniature_ && !DisplayOptions::currentReduceMotion()) {
        std::weak_ptr<ViewMiniature> shown = miniature_;
        animatesAppsRow_->setOnPlay([weak, shown](std::function<void()> done) {
            const auto self = weak.lock();
            const auto miniature = shown.lock();
            if (!self || !miniature) {
                // The completion is called even when there is nothing left to play, so that
                // whoever started the animation is not left waiting. It may be empty, hence the
                // check.
                if (done) done();
                return;
            }
            miniature->flyIn(std::move(done));
        });
    }
    dimRow_ = switchRow("Dim background", state.dims, Kind::dims, [](SettingsPanes& self, bool on) {
        if (self.miniature_) self.miniature_->setDimmed(on);
    });
    showDockRow_ = switchRow("Show Dock", state.showsDock, Kind::showsDock, [](SettingsPanes& self, bool on) {
        if (self.miniature_) self.miniature_->setDockShown(on);
    });
    liveIconsRow_ = switchRow("Show live icons", state.showsLiveIcons, Kind::showsLiveIcons, {});
    // Low Power Mode disables the switch but leaves it showing the stored setting; the notice says
    // why it cannot be changed.
    liveIconsRow_->setEnabled(!state.lowPowerMode);
    if (state.lowPowerMode) liveIconsRow_->setInfo(lowPowerIconsNotice());
    appNamesRow_ = switchRow("Show app names", state.showsAppNames, Kind::showsAppNames, [](SettingsPanes& self, bool on) {
        if (self.miniature_) self.miniature_->setShowsAppNames(on);
    });
    // The preview slot is used here to hand the value to SettingsHaptics, which therefore has it
    // before the change is reported.
    hapticsRow_ = switchRow("Haptic feedback", state.hapticFeedback, Kind::hapticFeedback,
                            [](SettingsPanes&, bool on) { SettingsHaptics::setIsOn(on); });
    // Kept only in the item list, not in a member, since no state ever has to be applied to it.
    auto library = SettingsSoonRow::make("App Library", appLibraryTile(symbols));

    std::vector<SettingsItem> items = {
        SettingsItem::group(std::nullopt, {animatesAppsRow_, dimRow_}),
        SettingsItem::group(std::nullopt, {showDockRow_, liveIconsRow_, appNamesRow_}),
        SettingsItem::group(std::nullopt, {hapticsRow_}),
        SettingsItem::group(std::nullopt, {library}),
    };
    return {"launchpad", "Launchpad", launchpadTile(symbols), std::move(preview), std::move(items), std::nullopt};
}

// Brings an already built pane in line with the state. After retireAppearancePane every pointer is
// null and the whole method does nothing. A change that began at a switch already shows there, so
// when it returns as state the miniature is not told a second time.
void SettingsPanes::updateAppearancePane(const State& state) {
    // A switch follows only when it shows otherwise, and the preview only then.
    if (dimRow_ && dimRow_->isOn() != state.dims) {
        dimRow_->setIsOn(state.dims);
        if (miniature_) miniature_->setDimmed(state.dims);
    }
    if (showDockRow_ && showDockRow_->isOn() != state.showsDock) {
        showDockRow_->setIsOn(state.showsDock);
        if (miniature_) miniature_->setDockShown(state.showsDock);
    }
    if (liveIconsRow_) {
        if (liveIconsRow_->isOn() != state.showsLiveIcons) liveIconsRow_->setIsOn(state.showsLiveIcons);
        // Set on every update, because Low Power Mode can change while the setting itself stays
        // the same. The notice is added only when absent and removed only when present.
        liveIconsRow_->setEnabled(!state.lowPowerMode);
        if (state.lowPowerMode && !liveIconsRow_->info()) liveIconsRow_->setInfo(lowPowerIconsNotice());
        if (!state.lowPowerMode && liveIconsRow_->info()) liveIconsRow_->setInfo(std::nullopt);
    }
    if (appNamesRow_ && appNamesRow_->isOn() != state.showsAppNames) {
        appNamesRow_->setIsOn(state.showsAppNames);
        if (miniature_) miniature_->setShowsAppNames(state.showsAppNames);
    }
    if (hapticsRow_ && hapticsRow_->isOn() != state.hapticFeedback) hapticsRow_->setIsOn(state.hapticFeedback);
    if (animatesAppsRow_ && animatesAppsRow_->isOn() != state.animatesAppsIn) animatesAppsRow_->setIsOn(state.animatesAppsIn);
    // The page is fetched on every update, whether or not a switch changed. This comes after the
    // Dock switch has been applied, since the Dock is an input to the grid layout and the capacity
    // should be the current one.
    if (miniature_ && openingPage_) {
        auto page = openingPage_(miniature_->capacity());
        miniature_->setPage(std::move(page.contents), page.page, page.count);
    }
}

// Can be called before any pane was built and more than once.
void SettingsPanes::retireAppearancePane() {
    // The preview shares ownership of the miniature, so dropping this pointer alone might not end
    // it; it has to be told first.
    if (miniature_) miniature_->retire();
    miniature_.reset();
    animatesAppsRow_.reset();
    dimRow_.reset();
    showDockRow_.reset();
    liveIconsRow_.reset();
    appNamesRow_.reset();
    hapticsRow_.reset();
}

// Takes the header from the aboutHeader callback when that is set and returns one, and otherwise
// builds a plain header from the bundle's own version and icon.
SettingsWindow::Pane SettingsPanes::aboutPane() {
    std::shared_ptr<SettingsAppHeader> header;
    if (aboutHeader) header = aboutHeader();
    if (!header) {
        // Reads like "2.1 (340)"; with both entries missing it is "0 (0)".
        const std::string version = infoString("CFBundleShortVersionString") + " (" + infoString("CFBundleVersion") + ")";
        auto picture = AppIconView::make(mainBundleURL(), ns::Application::shared()->applicationIconImage(), cg::Rect{});
        // The fallback header has no update source behind it, so it is given a state with nothing
        // found, no check possible and no activity.
        SettingsAppHeader::Updates nothing;
        nothing.found = false;
        nothing.available = std::nullopt;
        nothing.canCheck = false;
        nothing.checksAutomatically = std::nullopt;
        nothing.activity = SettingsAppHeader::Activity::idle();
        header = SettingsAppHeader::make(std::shared_ptr<ns::View>(std::move(picture)), "Corvane", version, nothing);
    }

    // Stays null when the symbols bundle or the picture is missing; the credit row is made either
    // way.
    std::shared_ptr<ns::Image> credit;
    if (symbols)
        if (const auto url = symbols->url(creditPicture, "png")) credit = ns::Image::contentsOf(*url);

    std::vector<SettingsItem> items = {
        SettingsItem::view(header),
        SettingsItem::group(std::nullopt,
                            {SettingsLinkRow::make("Join Discord", "Share feedback, report bugs, and suggest features.",
                                                   communityTile(symbols), opening(CorvaneLinks::community())),
                             SettingsLinkRow::make("Email Us", std::string(CorvaneLinks::supportAddress), mailTile(),
                                                   opening(CorvaneLinks::mail()))}),
        SettingsItem::group("Special Thanks",
                            {SettingsCreditRow::make(creditName, creditText, credit, opening(CorvaneLinks::social()))}),
    };
    // The year is fixed when the pane is built and does not move on while it stays open.
    SettingsFooter footer{ownershipNotice(currentYear()), std::nullopt};
    // The link exists only if a handler is set at this moment. The click looks again, because by
    // then the panes may be gone or the handler cleared.
    if (onAcknowledgements) {
        std::weak_ptr<SettingsPanes> weak = weak_from_this();
        footer.link = SettingsFooter::Link{"Acknowledgements", [weak] {
                                               if (const auto self = weak.lock(); self && self->onAcknowledgements)
                                                   self->onAcknowledgements();
                                           }};
    }
    return {"about", "About", aboutTile(), std::nullopt, std::move(items), std::move(footer)};
}

} // namespace corvane
