/*
 * Connects the stored choice, the change notification and the Dock tile, so that a tile is drawn
 * when attached and again on each announcement.
 */
#include "TileIcon/TileIconHost.h"

#include "Dispatch/MainLoop.h"

namespace corvane {

std::shared_ptr<TileIconHost> TileIconHost::make(std::string_view launcherID, const ns::URL& productBundle)
{
    return std::make_shared<TileIconHost>(launcherID, productBundle);
}

TileIconHost::TileIconHost(std::string_view launcherID, const ns::URL& productBundle)
    : file_(TileIconChoice::file(launcherID)), word_(TileIconChoice::changed(launcherID)),
      pictures_(TileIconPictures::find(productBundle))
{
}

TileIconHost::~TileIconHost()
{
    if (observer_)
        ns::DistributedNotificationCenter::defaultCenter()->removeObserver(observer_);
}

void TileIconHost::attach(std::shared_ptr<ns::DockTile> tile)
{
    dispatch::assertMain();
    const auto& center = ns::DistributedNotificationCenter::defaultCenter();
    // The old registration and tile go first, so attaching twice leaves one observer, and
    // attaching null only detaches.
    if (observer_) {
        center->removeObserver(observer_);
        observer_.reset();
    }
    if (tile_) {
        tile_->clear();
        tile_.reset();
    }
    if (!tile)
        return;
    tile_ = TileIconTile::make(std::move(tile), pictures_);
    // A strong pointer in the closure would keep the host alive through its own registration, and
    // the destructor that removes it would not run.
    std::weak_ptr<TileIconHost> weak = weak_from_this();
    observer_ = center->addObserver(word_, std::nullopt, dispatch::main(), [weak](const ns::DistributedNotification&) {
        const auto self = weak.lock();
        if (self && self->file_ && self->tile_)
            self->tile_->show(TileIconChoice::read(*self->file_));
    });
    // Drawn after registering, so a change announced in between is not missed.
    if (file_)
        tile_->show(TileIconChoice::read(*file_));
}

} // namespace corvane
