#pragma once
// One Dock-tile style as a thumbnail picture: the style's icon drawn at the view's exact pixel
// size in the current system icon style, kept in a light and a dark variant so a switch of
// variant is a short fade and no wait. A ready picture is shown unchanged in both variants.
// Main thread only.

#include "AppKit/View.h"
#include "CoreGraphics/ColorSpace.h"
#include "Foundation/URL.h"
#include "IOSurface/Surface.h"
#include "Icons/IconArt.h"

#include <map>
#include <memory>
#include <optional>

namespace ns { class Image; }
namespace ca { class Layer; }

namespace corvane {

class DockIconView final : public ns::View {
public:
    struct Source {
        enum class Kind { app, picture };
        Kind kind = Kind::app;
        ns::URL url;                          // app: the bundle whose icon is drawn
        std::shared_ptr<ns::Image> picture;   // picture: shown as is

        static Source app(ns::URL url) { return {Kind::app, std::move(url), nullptr}; }
        static Source image(std::shared_ptr<ns::Image> picture) { return {Kind::picture, {}, std::move(picture)}; }
    };

    // What the current pictures were drawn for.
    struct Asked {
        long pixels = 0;
        std::shared_ptr<const cg::ColorSpace> space;
        IconArt::StyleKey style;

        // Only the style differs: the dark picture still fits.
        bool sameCanvas(const Asked& o) const { return pixels == o.pixels && sameSpace(o); }
        bool sameSpace(const Asked& o) const { return space && o.space ? *space == *o.space : space == o.space; }
        friend bool operator==(const Asked& a, const Asked& b) { return a.sameCanvas(b) && a.style == b.style; }
    };

    static std::shared_ptr<DockIconView> make(Source source);
    explicit DockIconView(Source source);

    const Source& source() const { return source_; }
    bool isDark() const { return dark_; }
    // Shows the other variant (with a fade when a picture was already shown); equal does nothing.
    void setIsDark(bool on);
    const std::optional<Asked>& asked() const { return asked_; }
    // By variant (true: dark); an entry holding null records a drawing that gave nothing.
    const std::map<bool, std::shared_ptr<io::Surface>>& pictures() const { return pictures_; }
    const std::shared_ptr<ca::Layer>& art() const { return art_; }
    // How many pictures this view has asked to be drawn.
    int drawsAsked() const { return drawsAsked_; }

    void refresh();

    bool isFlipped() const override { return true; }
    void layout() override;
    void viewDidMoveToWindow() override;
    void viewDidChangeBackingProperties() override;
    void viewDidChangeEffectiveAppearance() override;

private:
    void draw(bool dark, const Asked& request, cg::Float points, cg::Float scale);
    void show(bool dark);

    Source source_;
    bool dark_ = false;
    std::optional<Asked> asked_;
    std::map<bool, std::shared_ptr<io::Surface>> pictures_;
    std::shared_ptr<ca::Layer> art_;
    int drawsAsked_ = 0;
};

} // namespace corvane
