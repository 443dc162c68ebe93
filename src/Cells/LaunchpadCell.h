#pragma once
// The layer tree of one grid slot: a root holding, back to front, the selection plate and
// band, the art (an icon layer, over icon glass or plain, or a folder face), the name sprite
// and new-app dot, and the badge above everything. The cell draws nothing itself; it decides
// which layer shows what, in which order, and how a press looks. Every layer it makes carries
// `noActions`, so nothing on a cell animates implicitly. Main thread only, its release included.
//
// Renames: `picture` (the contents shown) is read with `picture()`; `layerCount` is a method.
// The grid's callers know nine of these operations by other names: `setPlainIcon` is
// `makeIcon`, `setArtContents` is `setPicture`, `artPicture` is `picture`, `updateGlass` is
// `applyGlass`, `dropGlass` is `clearDecorations`, `refreshLive` is `surfaceChanged`,
// `showBadgeStandIn` is `standInBadge`, `badgeCapsule` is `badgeInkFrame` and `takeNames` is
// `takeName`.

#include "Badges/BadgePicture.h"
#include "Cells/SelectionBand.h"
#include "CoreGraphics/Rect.h"
#include "Folders/FolderFaceLayer.h"
#include "Foundation/Any.h"
#include "IOSurface/Surface.h"
#include "Icons/IconGlass.h"
#include "Icons/IconGlassLook.h"
#include "Icons/IconGlassRecipe.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/Transform3D.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvane {

class LaunchpadCell final {
public:
    // What the picture is: a plain icon layer (which may be a glass's own layer) or a face.
    class Art final {
    public:
        static Art icon(std::shared_ptr<ca::Layer> layer) { return Art(std::move(layer)); }
        static Art face(std::shared_ptr<FolderFaceLayer> face) { return Art(std::move(face)); }

        // The icon layer itself, or the face's root.
        std::shared_ptr<ca::Layer> layer() const;
        const std::shared_ptr<ca::Layer>* iconLayer() const { return std::get_if<std::shared_ptr<ca::Layer>>(&value_); }
        const std::shared_ptr<FolderFaceLayer>* faceLayer() const
        {
            return std::get_if<std::shared_ptr<FolderFaceLayer>>(&value_);
        }

    private:
        explicit Art(std::variant<std::shared_ptr<ca::Layer>, std::shared_ptr<FolderFaceLayer>> value) : value_(std::move(value)) {}
        std::variant<std::shared_ptr<ca::Layer>, std::shared_ptr<FolderFaceLayer>> value_;
    };

    using BadgeRef = std::shared_ptr<const BadgePicture>;

    // Thirteen keys mapped to null actions, shared by every layer the grid makes.
    static const ca::Actions& noActions();
    // "pressedBrightness", read once (0.4, 0...1).
    static double pressedBrightness();
    // "multiplyColor" by the pressed brightness, made once; null when the filter type is missing.
    static const std::shared_ptr<objc::Object>& pressedFilter();

    static std::shared_ptr<LaunchpadCell> make(std::string key, long slot, cg::Point origin, cg::Size size);
    LaunchpadCell(std::string key, long slot, cg::Point origin, cg::Size size);
    ~LaunchpadCell();
    LaunchpadCell(const LaunchpadCell&) = delete;
    LaunchpadCell& operator=(const LaunchpadCell&) = delete;

    std::shared_ptr<ca::Layer> root;
    std::string key;
    long slot = 0;
    std::optional<Art> art;
    std::shared_ptr<IconGlass> glass;
    std::shared_ptr<ca::Layer> name;
    std::shared_ptr<ca::Layer> dot;
    bool isPressed = false;
    std::shared_ptr<ca::Layer> plate;
    std::shared_ptr<ca::Layer> band;
    std::shared_ptr<ca::Layer> badge;
    BadgeRef badgePicture;
    cg::Rect badgeFrame;
    BadgeRef badgeStandIn;
    std::optional<double> textWidth;
    double movesUntil = 0;
    bool isPinned = false;
    std::optional<SelectionBand::Look> bandLook;

    // The old art leaves; the new layer goes directly above plate and band.
    void setArt(Art art, std::shared_ptr<ca::Layer> layer, std::shared_ptr<IconGlass> glass);
    void makeIcon(ns::Any picture, const cg::Rect& frame, double scale);
    // The layer whose contents show the picture: the face's picture, the glass mask, or the icon.
    std::shared_ptr<ca::Layer> pictureLayer() const;
    void setPicture(ns::Any picture);
    ns::Any picture() const;
    // Whether a picture is shown, without copying it.
    bool showsPicture() const;
    bool surfaceChanged(const std::shared_ptr<io::Surface>& surface);
    std::shared_ptr<ca::Layer> takeArt();
    void applyGlass(const IconGlassLook& look, ns::Any picture, const IconGlassRecipe& recipe);

    void setName(std::shared_ptr<ca::Layer> name, std::shared_ptr<ca::Layer> dot);
    std::vector<std::shared_ptr<ca::Layer>> takeName();

    // The caller keeps `isPressed`.
    void showPressed(bool on);

    void setBadge(BadgeRef picture, const cg::Rect& frame);
    // Shows another picture in the badge layer, framed so its capsule covers the current one's.
    void standInBadge(const BadgeRef& picture);
    std::optional<cg::Rect> badgeInkFrame(const ca::Transform3D& transform) const;

    // The keyboard selection's plate and band (SelectionPlate.cpp): no plate rectangle removes
    // both; an equal look is not applied again.
    static bool backdropAvailable();
    static const std::shared_ptr<const cg::Color>& plainPlateColor();
    static std::shared_ptr<ca::Layer> makeSelectionPlate();
    void showSelection(std::optional<cg::Rect> plate, std::optional<cg::Rect> band,
                       std::optional<SelectionBand::Look> look, double corner);

    void clearDecorations();
    void removeBand();

    int layerCount() const;

private:
    std::size_t artIndex() const { return (plate ? 1 : 0) + (band ? 1 : 0); }
};

} // namespace corvane
