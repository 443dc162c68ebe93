/*
 * Feeds the launcher's values to the settings panes and the welcome flow, and carries what happens
 * in them back to the launcher. setUp gives both the same state closure, so both show what
 * panesModel builds. New values, a changed system pinch and a change of Low Power Mode all meet in
 * valuesChanged, which rebuilds that state for the windows that are open. Windows that go away end
 * in closed(), through which the owner learns that the process may be able to quit.
 */
#include "Corvane_Settings/SettingsHosting.h"

#include "AppKit/Application.h"
#include "AppKit/Event.h"
#include "AppKit/Screen.h"
#include "Corvane_Settings/UpdateStatusBinding.h"
#include "Dispatch/MainLoop.h"
#include "Dispatch/Queue.h"
#include "Foundation/Bundle.h"
#include "Platform/LowPowerMode.h"
#include "WayIn/DockBand.h"
#include "WayIn/TargetDisplay.h"
#include "WayIn/HotKeyCombo.h"

#include <algorithm>

namespace corvane {

namespace {

// Translates the launcher's choice for the panes, which also need the display's name to show it. A
// kind outside the enumeration falls back to the pointer, as it does in rule() below; the two must
// agree, or the panes would name one screen and windowScreen pick another.
SettingsPanes::OpenOn panesOpenOn(const SettingsOpenOn& on)
{
    switch (on.kind) {
    case SettingsOpenOn::Kind::display: return SettingsPanes::OpenOn::display(on.uuid, on.name);
    case SettingsOpenOn::Kind::pointer: return SettingsPanes::OpenOn::pointer();
    case SettingsOpenOn::Kind::dock: return SettingsPanes::OpenOn::dock();
    case SettingsOpenOn::Kind::main: return SettingsPanes::OpenOn::main();
    }
    return SettingsPanes::OpenOn::pointer();
}

// The same choice for the screen picker, which finds a display by its UUID alone.
TargetDisplay::Rule rule(const SettingsOpenOn& on)
{
    switch (on.kind) {
    case SettingsOpenOn::Kind::display: return TargetDisplay::Rule::display(on.uuid);
    case SettingsOpenOn::Kind::pointer: return TargetDisplay::Rule::pointer();
    case SettingsOpenOn::Kind::dock: return TargetDisplay::Rule::dock();
    case SettingsOpenOn::Kind::main: return TargetDisplay::Rule::main();
    }
    return TargetDisplay::Rule::pointer();
}

ns::URL appURL(const std::string& path) { return ns::URL::fileURL(path, true); }

} // namespace

std::shared_ptr<SettingsHosting> SettingsHosting::make(std::shared_ptr<ViewLink> link, std::shared_ptr<KitHost> kit,
                                                       std::shared_ptr<SystemPinch> systemPinch)
{
    auto hosting = std::make_shared<SettingsHosting>(std::move(link), std::move(kit), std::move(systemPinch));
    // A separate step because weak_from_this is still empty inside the constructor, and setUp
    // hands out closures built on it.
    hosting->setUp();
    return hosting;
}

SettingsHosting::SettingsHosting(std::shared_ptr<ViewLink> link, std::shared_ptr<KitHost> kit,
                                 std::shared_ptr<SystemPinch> systemPinch)
    : link_(std::move(link)), defaults_(ns::UserDefaults::standard()), kit_(std::move(kit)),
      systemPinch_(std::move(systemPinch))
{
}

SettingsHosting::~SettingsHosting()
{
    // The notification centre would otherwise keep the observer registered after the hosting is
    // gone. The token is null if setUp never ran.
    if (lowPowerObserver_)
        ns::NotificationCenter::defaultCenter()->removeObserver(lowPowerObserver_);
}

void SettingsHosting::setUp()
{
    std::weak_ptr<SettingsHosting> weak = weak_from_this();
    systemPinch_->onChange = [weak] {
        if (auto self = weak.lock())
            self->valuesChanged();
    };

    auto state = [weak] {
        auto self = weak.lock();
        return self ? self->panesModel() : SettingsPanes::State{};
    };
    panes_ = SettingsPanes::make(state, [weak](long limit) {
        auto self = weak.lock();
        return self ? self->openingPage(limit) : SettingsPanes::OpeningPage{};
    });
    panes_->aboutHeader = [weak]() -> std::shared_ptr<SettingsAppHeader> {
        auto self = weak.lock();
        return self ? self->aboutHeader() : nullptr;
    };
    // Must come after `panes_` is made: if an update is already known, the kit calls this closure
    // at once, and it sets the badge on the panes.
    kit_->setOnUpdateAvailable([weak](bool available) {
        auto self = weak.lock();
        if (!self)
            return;
        if (available)
            self->panes_->setBadge(1, "about", "An update is available");
        else
            self->panes_->setBadge(0, "about", std::nullopt);
    });
    panes_->onAcknowledgements = [weak] {
        if (auto self = weak.lock())
            self->showAcknowledgements();
    };
    panes_->symbols = ns::Bundle::main();
    panes_->onChange = [weak](const SettingsPanes::Change& change) {
        if (auto self = weak.lock())
            self->apply(change);
    };
    // These closures need only the link, so they hold it weakly by itself and post nothing once it
    // is gone.
    std::weak_ptr<ViewLink> link = link_;
    auto recording = [link](bool on) {
        if (auto l = link.lock())
            l->post(SettingsChange::Recording{on});
    };
    panes_->onRecording = recording;
    panes_->onShow = [](const std::shared_ptr<SettingsWindow>&) { ns::Application::shared()->activate(); };
    std::weak_ptr<KitHost> kit = kit_;
    panes_->onClosed = [weak, kit] {
        auto self = weak.lock();
        if (!self)
            return;
        // closed() comes last because it may end the process; by then the pinch watch is off and
        // the update driver knows that About has closed.
        self->systemPinch_->watch(false);
        if (auto k = kit.lock())
            k->updater()->userDriver()->aboutClosed();
        self->closed();
    };

    welcome_ = Welcome::make(state);
    // Taken from the panes so that edits in both places go through apply; the panes' closure must
    // already be set here.
    welcome_->onChange = panes_->onChange;
    welcome_->onRecording = recording;
    welcome_->onRaised = [link](std::uint32_t display) {
        if (auto l = link.lock())
            l->post(SettingsChange::WelcomeShown{std::int64_t(display)});
    };
    welcome_->onOpen = [link] {
        if (auto l = link.lock())
            l->post(SettingsChange::Open{});
    };
    // Closing the welcome window only tells the launcher. The owner hears of it from `onCleared`
    // below, so the process does not quit while the veil is still clearing.
    welcome_->onClosed = [link] {
        if (auto l = link.lock())
            l->post(SettingsChange::WelcomeCompleted{});
    };
    welcome_->onCleared = [weak] {
        if (auto self = weak.lock())
            self->closed();
    };

    lowPowerObserver_ = ns::NotificationCenter::defaultCenter()->addObserver(
        LowPowerMode::didChange, nullptr, dispatch::main(), [weak](const ns::Notification&) {
            dispatch::assertMain();
            if (auto self = weak.lock())
                self->valuesChanged();
        });
}

void SettingsHosting::closed() const
{
    if (onClosed)
        onClosed();
}

SettingsPanes::State SettingsHosting::panesModel() const
{
    // Before the launcher has answered, a default SettingsValues stands in, so a window can be
    // built at any time.
    const SettingsValues values = link_->values().value_or(SettingsValues{});
    SettingsPanes::State state;
    state.launchesAtLogin = values.isOn(SettingsSwitch::launchesAtLogin);
    state.hidesMenuBarIcon = values.hidesMenuBarIcon;
    // A Dock icon name that the panes don't know shows as the standard one.
    state.dockIcon = SettingsPanes::dockIcon(values.dockIcon).value_or(SettingsPanes::DockIcon::corvane);
    state.keepsInDock = values.keepsInDock;
    state.darkDockIcon = values.darkDockIcon;
    state.dims = values.dims;
    state.showsDock = values.showsDock;
    state.showsLiveIcons = values.showsLiveIcons;
    state.showsAppNames = values.showsAppNames;
    state.animatesAppsIn = values.animatesAppsIn;
    state.openOn = panesOpenOn(values.openOn);
    state.closesAfter = values.closesAfter;
    // Key code 0 is a real key, so the range starts there: 0 and 127 can give a shortcut, while -1
    // and 128 give none.
    state.shortcut = values.shortcutKeyCode >= 0 && values.shortcutKeyCode <= 127
                         ? HotKeyCombo::make(values.shortcutKeyCode, values.shortcutModifiers)
                         : std::nullopt;
    state.hotCorner = values.hotCorner ? SettingsPanes::hotCorner(*values.hotCorner) : std::nullopt;
    state.trackpadPinch = values.trackpadPinch;
    state.hapticFeedback = values.hapticFeedback;
    state.systemPinch = systemPinch_->isOn();
    state.lowPowerMode = LowPowerMode::isOn();
    state.pane = defaults_->stringForKey("pane");
    // Unavailable is not the same as off: a login item that is merely off can still be switched
    // on.
    state.canLaunchAtLogin = values.launchesAtLogin != LoginItemState::unavailable;
    return state;
}

SettingsPanes::OpeningPage SettingsHosting::openingPage(long limit) const
{
    const auto& values = link_->values();
    // Testing the limit here also guards the cast below, where -1 would turn into a huge unsigned
    // number.
    if (!values || !values->openingPage || limit < 1)
        return {};
    const OpeningPage& page = *values->openingPage;
    SettingsPanes::OpeningPage result;
    // With 40 slots and a limit of 35 the first 35 are taken; with 20 slots, all 20.
    const std::size_t taken = std::min(page.slots.size(), std::size_t(limit));
    result.contents.reserve(taken);
    for (std::size_t i = 0; i < taken; ++i) {
        const auto& slot = page.slots[i];
        // An empty slot is kept as an empty entry, so that the icons after it stay in their
        // places.
        if (!slot) {
            result.contents.emplace_back(std::nullopt);
        } else if (const auto* app = std::get_if<OpeningPage::App>(&*slot)) {
            result.contents.emplace_back(LaunchpadCellsView::Content::app(appURL(app->path), app->name, app->isNew));
        } else {
            // What is not an app must be a folder: std::get throws on any further alternative, so
            // a new kind of slot needs its own branch.
            const auto& folder = std::get<OpeningPage::Folder>(*slot);
            LaunchpadFolder made{folder.id, folder.name, {}};
            for (const auto& path : folder.apps)
                made.apps.push_back(appURL(path));
            result.contents.emplace_back(LaunchpadCellsView::Content::folder(std::move(made)));
        }
    }
    // The page's own numbers pass through as they are; the limit cuts only the contents.
    result.page = long(page.page);
    result.count = long(page.count);
    return result;
}

void SettingsHosting::valuesChanged()
{
    // The state is built anew for each open window, and a closed one costs nothing.
    if (panes_->window())
        panes_->update(panesModel());
    if (welcome_->window())
        welcome_->update(panesModel());
}

std::shared_ptr<ns::Screen> SettingsHosting::pointerScreen()
{
    const cg::Point mouse = ns::Event::mouseLocation();
    for (const auto& screen : ns::Screen::screens())
        if (screen->frame().contains(mouse))
            return screen;
    // Reached when no screen's frame contains the pointer.
    return ns::Screen::main();
}

std::shared_ptr<ns::Screen> SettingsHosting::windowScreen() const
{
    // Fetched once, so that the picked display is looked up among the same screens it was picked
    // from.
    const auto screens = ns::Screen::screens();
    // The closure tells the picker which screens show a Dock, which the Dock rule needs.
    const auto list = TargetDisplay::screens(
        screens, [](const ns::Screen& screen, const cg::Rect&) { return DockBand::detect(screen).has_value(); });
    const SettingsValues values = link_->values().value_or(SettingsValues{});
    const auto picked = TargetDisplay::pick(list, rule(values.openOn), std::nullopt, ns::Event::mouseLocation());
    if (picked)
        for (const auto& screen : screens)
            if (screen->displayID() == *picked)
                return screen;
    // Used when the rule picks nothing, or when the picked display matches none of the screens.
    return pointerScreen();
}

void SettingsHosting::showAcknowledgements()
{
    // At most one such window exists: asking again while it is open presents the same one, on the
    // screen now under the pointer.
    if (!acknowledgements_) {
        acknowledgements_ = AcknowledgementsWindow::make(ns::Bundle::main());
        std::weak_ptr<SettingsHosting> weak = weak_from_this();
        acknowledgements_->onClose = [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            // Kept until the close has returned: the window is still running its own close.
            auto closing = std::move(self->acknowledgements_);
            // The member was emptied first, so hasOpenWindow no longer counts this window when the
            // owner asks; otherwise closing the last window would leave the process running.
            self->closed();
            dispatch::main().async([closing] {});
        };
    }
    acknowledgements_->present(pointerScreen());
}

std::shared_ptr<SettingsAppHeader> SettingsHosting::aboutHeader()
{
    const auto& controller = kit_->updater();
    controller->start();
    auto binding = UpdateStatusBinding::make(controller);
    // Storing the binding in the kit keeps it alive after this method returns with only its view,
    // and lets go of the kit's hold on the one before.
    kit_->setStatusBinding(binding);
    return binding->view();
}

bool SettingsHosting::hasOpenWindow() const
{
    // A held veil counts even without a welcome window, and the acknowledgements window counts
    // until its `onClose` moves it out.
    return panes_->window() || welcome_->window() || welcome_->isVeilHeld() || acknowledgements_;
}

} // namespace corvane
