#pragma once
// What a cell shows of its name: the sprite layer cut from its page's atlas, placed under the
// icon from the grid geometry, and the new-app dot left of it; also the atlas jobs of a page's
// names and where a name's letters start. The layer-making functions belong to the main thread,
// the others to any.

#include "CoreGraphics/Rect.h"
#include "Layout/LaunchpadLayout.h"
#include "Names/NameAtlas.h"
#include "ObjC/Object.h"
#include "QuartzCore/Layer.h"

#include <memory>
#include <string>
#include <vector>

namespace corvane::NameLayers {

struct Name {
    std::string label;
    bool isNew = false; // the grid passes false for folders
    friend bool operator==(const Name&, const Name&) = default;
};

struct Sprite {
    std::shared_ptr<ca::Layer> name;
    std::shared_ptr<ca::Layer> dot; // only for a new name, and only with the vibrant filter
};

// Ten layer keys mapped to null actions, made once.
const ca::Actions& noActions();

std::vector<NameAtlas::Job> jobs(const std::vector<Name>& names, const LaunchpadLayout& grid, double scale);
std::vector<int> glyphStarts(const std::string& label, bool isNew, const LaunchpadLayout& grid, double scale);
// The cell frame is in strip coordinates; origin is the cell layer's own top-left there, so the
// layers come out in the cell's coordinates. The filter is used for greyAlpha pages only.
Sprite sprite(const NameAtlas::Entry& entry, const NameAtlas::Page& page, bool isNew, const LaunchpadLayout& grid,
              const std::shared_ptr<objc::Object>& filter, const cg::Rect& cellFrame, cg::Point origin,
              double displayScale);

} // namespace corvane::NameLayers
