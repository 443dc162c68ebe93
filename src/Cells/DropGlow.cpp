#include "Cells/DropGlow.h"

#include "Cells/LaunchpadCell.h"
#include "Dispatch/Dispatch.h"
#include "QuartzCore/Transaction.h"

namespace corvane {

DropGlow::DropGlow(std::string key, std::shared_ptr<ca::Layer> plate, std::weak_ptr<LaunchpadCell> cell, bool isFolder)
    : key(std::move(key)), plate(std::move(plate)), cell(std::move(cell)), isFolder(isFolder)
{
    dispatch::assertMain();
}

DropGlow::~DropGlow()
{
    dispatch::assertMain();
}

void DropGlow::remove()
{
    ca::ActionsOff off;
    if (plate) {
        plate->removeAllAnimations();
        plate->removeFromSuperlayer();
    }
    if (auto target = cell.lock(); target && target->art && target->art->iconLayer()) {
        const auto& icon = *target->art->iconLayer();
        icon->removeAnimation("glow");
        icon->setOpacity(1);
    }
}

} // namespace corvane
