#pragma once
// The glow plate under a drop target while a carried cell hovers over it. The record and its
// removal live here, since the grid drops a waiting glow whenever it rebuilds; making and
// showing a glow come with the carrying motions. Main thread only, its release included.

#include "QuartzCore/Layer.h"

#include <memory>
#include <string>

namespace corvane {

class LaunchpadCell;

class DropGlow final {
public:
    DropGlow(std::string key, std::shared_ptr<ca::Layer> plate, std::weak_ptr<LaunchpadCell> cell, bool isFolder);
    ~DropGlow();
    DropGlow(const DropGlow&) = delete;
    DropGlow& operator=(const DropGlow&) = delete;

    std::string key;
    std::shared_ptr<ca::Layer> plate;
    std::weak_ptr<LaunchpadCell> cell;
    bool isFolder = false;

    // At once and without actions: the plate goes, and a living target's icon is fully shown.
    void remove();
};

} // namespace corvane
