/*
 * Adjusts the application, workspace and defaults objects that the whole host process shares, and
 * keeps no state of its own. Private system features are looked up by name at run time, so where a
 * selector or symbol is absent the call does nothing.
 */
#include "corvane_tilehost/HostApp.h"

#include "AppKit/Appearance.h"
#include "AppKit/Application.h"
#include "AppKit/Window.h"
#include "AppKit/Workspace.h"
#include "Foundation/UserDefaults.h"
#include "Private/Resolver/Resolver.h"

namespace corvane::HostApp {

namespace {
constexpr const char* refreshSelector = "_iconAppearanceConfigurationDidChange:";

// The private LaunchServices calls behind the display name.
using GetCurrentApplicationASN = const void* (*)();
using SetApplicationInformationItem = int (*)(int session, const void* asn, const void* key, const void* value,
                                              void* unused);
constexpr int defaultSession = -2;
} // namespace

void prepare() {
    const auto app = ns::Application::shared();
    app->setActivationPolicy(ns::ActivationPolicy::prohibited);
    ns::Window::setAllowsAutomaticWindowTabbing(false);
}

void setDarkAppearance(bool dark) {
    ns::Application::shared()->setAppearance(dark ? ns::Appearance::darkAqua() : ns::Appearance::aqua());
}

bool workspaceAnswersRefresh() { return ns::Workspace::shared()->responds(refreshSelector); }

// Tests the selector itself, so it may be called without asking workspaceAnswersRefresh() first.
void refreshIconAppearance() {
    const auto workspace = ns::Workspace::shared();
    if (workspace->responds(refreshSelector)) workspace->perform(refreshSelector, {ns::Any()});
}

// Registered defaults are searched last, so a value the user has set still wins, and they are not
// saved to disk. They must be registered before the code that reads them runs.
void registerDefaults() {
    // A clock tile drawn here would otherwise redraw every second for its second hand.
    ns::UserDefaults::standard()->registerDefaults({{"com.apple.clock.docktile.showSecondHand", ns::Value(false)}});
}

void setDisplayName(const std::string& name) {
    const auto getASN = priv::function<GetCurrentApplicationASN>("_LSGetCurrentApplicationASN");
    const auto setItem = priv::function<SetApplicationInformationItem>("_LSSetApplicationInformationItem");
    // The symbol is the address of a variable holding the key, not the key itself, hence the extra
    // pointer level here and the dereference in the call below.
    const auto key = static_cast<const void* const*>(priv::symbol("_kLSDisplayNameKey"));
    if (!getASN || !setItem || !key) return;
    const void* asn = getASN();
    if (!asn) return;
    setItem(defaultSession, asn, *key, name.c_str(), nullptr);
}

} // namespace corvane::HostApp
