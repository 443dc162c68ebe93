/*
 * Sets a collection behaviour bit on a window and clears it from a delayed main-queue work item
 * that holds the window only weakly.
 */
#include "Settings/SpaceArrival.h"

#include "AppKit/Window.h"
#include "Dispatch/Dispatch.h"

namespace corvane {

void SpaceArrival::arrive(const std::shared_ptr<ns::Window>& window) {
    dispatch::assertMain();
    // An earlier removal left pending would clear the bit before this arrival's own time is up.
    if (ending_) ending_->cancel();
    if (!window) return;
    window->setCollectionBehavior(window->collectionBehavior() | moveToActiveSpace);
    std::weak_ptr<ns::Window> weak = window;
    ending_ = dispatch::WorkItem::make([weak] {
        if (auto w = weak.lock()) w->setCollectionBehavior(w->collectionBehavior() & ~moveToActiveSpace);
    });
    dispatch::main().asyncAfter(time, ending_);
}

} // namespace corvane
