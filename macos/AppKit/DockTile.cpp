/*
 * Routes a request to draw the tile: a hook, when set, takes it over, and the count and onDisplay
 * are then reached only if the hook itself calls displayDefault().
 */
#include "AppKit/DockTile.h"

#include "AppKitClasses.h"

namespace ns {

DockTile::DockTile() : objc::Object(appkitClass("NSDockTile")) {}

std::shared_ptr<DockTile> DockTile::make(std::shared_ptr<objc::Object> owner) {
    auto t = std::make_shared<DockTile>();
    t->owner_ = owner;
    return t;
}

bool DockTile::usesIconServices() const { return value("usesIconServices").boolean().value_or(false); }

void DockTile::display() {
    if (displayHook_) {
        displayHook_(*this);
        return;
    }
    displayDefault();
}

void DockTile::displayDefault() {
    ++displayCount_;
    if (onDisplay) onDisplay(*this);
}

} // namespace ns
