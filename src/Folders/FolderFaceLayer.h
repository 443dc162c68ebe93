#pragma once
// The layer tree of one folder face on the grid: the face picture of the folder's minis, on the
// plate glass when the face has glass, else on a plain root that draws nothing of its own; with
// what the grid's folder motions need: glass minis in place of the picture, mini slots hidden
// while icons fly into them, a shade while the cell is pressed, and the page turn from one
// picture to another. Main thread only, its release included.
//
// Renames: the running page turn is kept as `turn` (the system's field `slide`), since the
// method `slide` keeps its name.

#include "CoreGraphics/Color.h"
#include "CoreGraphics/Image.h"
#include "CoreGraphics/Rect.h"
#include "Folders/FolderFacePlacement.h"
#include "Folders/PlateGlass.h"
#include "QuartzCore/Layer.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane {

class FolderFaceLayer final : public std::enable_shared_from_this<FolderFaceLayer> {
public:
    using Layers = std::vector<std::shared_ptr<ca::Layer>>;

    // The page-turn duration: the tunable "folderFaceTurn", read once (0.4 s, 0.01...10).
    static double turnDuration();
    static constexpr const char* slideKey = "slide";
    // Set as the actions of every plain layer made here.
    static const ca::Actions& noActions();
    static const ca::ColorRef& black();

    // `glass` asks for plate glass; without its private pieces the face gets a plain root.
    // `box` is the icon box in the cell's coordinates.
    static std::shared_ptr<FolderFaceLayer> make(const FolderFacePlacement& placement, bool glass,
                                                 std::optional<std::string> group, std::shared_ptr<cg::Image> picture,
                                                 const cg::Rect& box, double scale);
    ~FolderFaceLayer();

    const std::shared_ptr<ca::Layer>& root() const { return root_; }
    const std::shared_ptr<ca::Layer>& picture() const { return picture_; }
    const std::shared_ptr<PlateGlass>& glass() const { return glass_; }
    // The plate glass's backdrop and rim; empty without plate glass.
    Layers glowLayers() const { return glass_ ? glass_->glowLayers() : Layers{}; }
    double corner() const { return corner_; }

    // Lays the plate out in a new icon box; the picture's frame stays.
    void place(const cg::Rect& box, const FolderFacePlacement& placement, double scale);
    void setGlassGroup(const std::optional<std::string>& group);

    // A brightness in 0...1 darkens the face by a black cover of opacity 1 - brightness; absent
    // removes it.
    void setShade(std::optional<double> brightness);
    bool hasShade() const { return shade_ != nullptr; }

    // Shown instead of the picture while a list (even an empty one) is given.
    void setGlassMinis(std::optional<Layers> minis);
    const Layers& glassMinis() const { return glassMinis_; }

    // Hides those mini slots (0...8) of the picture and of the glass minis.
    void hold(const std::set<long>& slots, const FolderFacePlacement& placement);
    const std::set<long>& held() const { return held_; }

    bool isHidden() const { return root_->isHidden(); }
    void setHidden(bool hidden);

    // The page turn: forward moves the picture out to the left while the new page comes in from
    // the right. A running turn is finished at once first, without its `done`; `done` runs after
    // `duration` unless another turn replaced this one or it was finished earlier.
    void slide(std::shared_ptr<cg::Image> to, std::optional<Layers> minis, bool forward, double duration,
               std::function<void()> done);
    void finishSlide();
    bool isSliding() const { return turn_.has_value(); }
    // The strip that moves during a turn; null without one.
    std::shared_ptr<ca::Layer> slidingLayer() const;

    // Layers in the tree under the root, the root included.
    int layerCount() const;

    FolderFaceLayer() = default;
    FolderFaceLayer(const FolderFaceLayer&) = delete;
    FolderFaceLayer& operator=(const FolderFaceLayer&) = delete;

private:
    struct Turn {
        std::shared_ptr<ca::Layer> clip;
        std::shared_ptr<cg::Image> image;
        std::optional<Layers> minis;
    };

    std::shared_ptr<ca::Layer> root_;
    std::shared_ptr<ca::Layer> picture_;
    std::shared_ptr<PlateGlass> glass_;
    double corner_ = 0;
    std::shared_ptr<ca::Layer> shade_;
    Layers glassMinis_;
    std::set<long> held_;
    std::optional<Turn> turn_;
};

} // namespace corvane
