#pragma once
// The small Dock at the edge of the launcher miniature: a glass floor with two app tiles
// (Finder, then the given app), a separator and the empty-trash picture, placed by
// DockFloorLayout. It owns its icon cache and its glass, whose recipe follows the appearance,
// the system's glass diffusion, the floor's thickness and the glass generation. The miniature
// feeds it what to show (`setShown(Shown)`), places it (`setFloor`), configures its icon cache
// and loads the trash picture. Takes no mouse input. Main thread only.
//
// Renames: the `shown` field is set with `setShown(Shown)`, beside `setShown(bool, bool)`, the
// fade; the `floor` field with `setFloor`, which also sets the view's frame.

#include "AppKit/View.h"
#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Image.h"
#include "Foundation/URL.h"
#include "Icons/AppIcons.h"
#include "Layout/LaunchpadLayout.h"
#include "Miniature/DockFloorGlass.h"
#include "QuartzCore/Layer.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class MiniatureDock final : public ns::View {
public:
    struct Shown {
        cg::Size display;
        LaunchpadLayout::DockSide side = LaunchpadLayout::DockSide::bottom;
        double tileSize = 48;
        double scale = 1;
        std::shared_ptr<const cg::ColorSpace> space;
    };
    struct Trash {
        long pixels = 0;
        std::shared_ptr<const cg::ColorSpace> space;
        std::shared_ptr<cg::Image> image;
    };

    static std::shared_ptr<MiniatureDock> make(const ns::URL& app);

    static const ns::URL& finderURL();
    // The Dock's own empty-trash picture; a stand-in path may replace it (none: the Dock's).
    static ns::URL trashPictureURL();
    static void standInTrashPicture(std::optional<ns::URL> url);
    // No action for the properties a tile or the separator changes; made once.
    static const ca::Actions& quietActions();

    bool isFlipped() const override { return true; }
    std::shared_ptr<ns::View> hitTest(cg::Point) override { return nullptr; }
    void viewDidChangeEffectiveAppearance() override;

    // Rebuilds the glass recipe and places the tiles and separator for what is shown.
    void relayout();
    void refreshPictures();
    // Draws the trash picture at `pixels` square in `space`, unless it is drawn so already.
    void loadTrash(long pixels, std::shared_ptr<const cg::ColorSpace> space);
    // Fades in or out over 0.3 s when asked, in a window and without reduce motion.
    void setShown(bool shown, bool animated);
    bool isReady() const;

    void setShown(const Shown& shown) { shown_ = shown; }
    void setFloor(const cg::Rect& floor);

    const std::vector<ns::URL>& apps() const { return apps_; }
    const std::shared_ptr<AppIcons>& icons() const { return icons_; }
    const std::shared_ptr<DockFloorGlass>& glass() const { return glass_; }
    const std::array<std::shared_ptr<ca::Layer>, 3>& tiles() const { return tiles_; }
    const std::shared_ptr<ca::Layer>& separator() const { return separator_; }
    const std::optional<Shown>& shown() const { return shown_; }
    const std::optional<Trash>& trash() const { return trash_; }
    const cg::Rect& floor() const { return floor_; }

    explicit MiniatureDock(const ns::URL& app);

private:
    void setUp();
    bool isDark() const;

    std::vector<ns::URL> apps_;
    std::shared_ptr<AppIcons> icons_;
    std::shared_ptr<DockFloorGlass> glass_;
    std::array<std::shared_ptr<ca::Layer>, 3> tiles_;
    std::shared_ptr<ca::Layer> separator_;
    std::optional<Shown> shown_;
    std::optional<Trash> trash_;
    cg::Rect floor_;
};

} // namespace corvane
