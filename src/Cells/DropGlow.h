#pragma once
// The glow under a drop target while a carried cell hovers over it: a named glass plate that
// grows out from under the target's picture while an app target's icon dims and its name fades.
// The grid keeps at most one; a hidden glow is dropped, never shown again. Main thread only,
// its release included.
//
// The grid's older call names map onto these: `setShown(on, keepsIcon)` is `show(on, plateOnly)`
// (plateOnly leaves both the icon and the names alone); `remove()` is `remove()`.

#include "CoreGraphics/Rect.h"
#include "QuartzCore/Layer.h"

#include <memory>
#include <string>
#include <vector>

namespace corvane {

class LaunchpadCell;
struct GlassTone;

class DropGlow final {
public:
    // Null when the cell has no art or the glass layer cannot be made. The frame (cell space) is
    // used for an app target; a folder target's plate covers its face.
    static std::shared_ptr<DropGlow> make(const std::shared_ptr<LaunchpadCell>& cell, bool dark, const cg::Rect& frame,
                                          double corner);
    DropGlow(std::string key, std::shared_ptr<ca::Layer> plate, std::weak_ptr<LaunchpadCell> cell, bool isFolder);
    ~DropGlow();
    DropGlow(const DropGlow&) = delete;
    DropGlow& operator=(const DropGlow&) = delete;

    std::string key;
    std::shared_ptr<ca::Layer> plate;
    std::weak_ptr<LaunchpadCell> cell;
    bool isFolder = false;

    // "dropGlowDuration" (0.225 s, 0...2), "dropGlowScale" (1.2, 1...2) and "dropGlowRecipe"
    // (0 automatic, 1 light, 2 dark; rounded), each read once.
    static double duration();
    static double scale();
    static long recipe();
    // The plate's tone for a recipe: a folder target is dark only when the recipe asks for
    // dark; an app target also follows the view's appearance when the recipe is automatic.
    static const GlassTone& tone(long recipe, bool isFolder, bool dark);

    // Grows the plate in (or shrinks it away, leaving when its fade ends), and unless plateOnly
    // dims a living app target's icon and fades its names.
    void show(bool on, bool plateOnly);
    // At once and without actions: the plate goes, and a living target's icon and names are
    // fully shown.
    void remove();

    // The cell's name and dot that exist, in that order.
    static std::vector<std::shared_ptr<ca::Layer>> nameLayers(const LaunchpadCell& cell);
};

} // namespace corvane
