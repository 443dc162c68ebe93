// A small application for the exit test: it leaves a key window on screen when main returns,
// so the application's windows, and the views in them that observe the default notification
// centre, are torn down among the process's static destructors.

#include "AppKit/AppKit.h"
#include "AppKit/ScrollView.h"
#include "AppKit/VisualEffectView.h"
#include "Dispatch/MainLoop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t sizes = 32, perSize = 16;
void* scribbled[sizes * perSize];  // kept, so a leak checker sees them still reachable

// Runs among the static destructors, after any object made later than the application is
// gone: it takes back freed blocks of every small size and fills them, so a destructor that
// reaches such an object afterwards fails at once instead of quietly reading stale memory.
void scribbleOverFreedBlocks() {
    for (std::size_t s = 0; s < sizes; ++s)
        for (std::size_t i = 0; i < perSize; ++i) {
            const std::size_t size = 16 * (s + 1);
            scribbled[s * perSize + i] = std::memset(std::malloc(size), 0xA5, size);
        }
}

} // namespace

int main() {
    // The application first: the notification centre is first asked for after it, by the views.
    auto app = ns::Application::shared();
    // Registered between the two, so it runs after anything made from here on is destroyed
    // and before the application is.
    std::atexit(scribbleOverFreedBlocks);

    auto window = ns::Window::make(cg::Rect(100, 100, 400, 300), ns::windowstyle::titled | ns::windowstyle::closable);
    window->setReleasedWhenClosed(false);
    auto root = ns::View::make<ns::View>(cg::Rect(0, 0, 400, 300));
    root->addSubview(ns::View::make<ns::VisualEffectView>(cg::Rect(0, 0, 160, 300)));
    auto scroll = ns::View::make<ns::ScrollView>(cg::Rect(160, 0, 240, 300));
    scroll->setDocumentView(ns::View::make<ns::View>(cg::Rect(0, 0, 240, 900)));
    root->addSubview(scroll);
    window->setContentView(root);
    window->makeKeyAndOrderFront();
    dispatch::mainLoop().runUntilIdle();

    std::printf("windows on screen: %zu\n", app->orderedWindows().size());
    std::fflush(stdout);
    return 0;
}
