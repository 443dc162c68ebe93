#pragma once
// The view behind the launcher's grid that shows one screen's desktop: blurred, darkened and
// more saturated so icons and names read well over it, or sharp; on request dimmed further by
// a darker copy of itself laid over it. The picture comes from the captured wallpaper window,
// else the desktop picture (an aerial video's first frame or the picture file), else the live
// window-server backdrop (for a picture in a private folder) or a fixed radial gradient.
// Flipped, layer-backed, never hit by the mouse. Main thread only.
//
// Only the frame initialiser exists; the archive form is left out.

#include "AppKit/Screen.h"
#include "AppKit/View.h"
#include "AppKit/Workspace.h"
#include "Foundation/URL.h"
#include "QuartzCore/GradientLayer.h"
#include "QuartzCore/Layer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

class DesktopBackdropView final : public ns::View {
public:
    enum class Source { wallpaper, live, gradient };
    static std::string rawValue(Source source);
    static std::optional<Source> source(std::string_view raw);

    struct Shown {
        std::optional<ns::URL> url;
        cg::Size size;
        double scale = 0;
        std::string variant;
    };
    struct LastShow {
        std::shared_ptr<ns::Screen> screen;
        cg::Size size;
        cg::Point offset;
        double scale = 0;
    };

    // "contents", "bounds", "position", "frame", "hidden", "opacity" and "transform" mapped to
    // no action.
    static const ca::Actions& noActions();
    static std::vector<std::shared_ptr<objc::Object>> blurFilters();
    static std::vector<std::shared_ptr<objc::Object>> dimFilters();

    static std::shared_ptr<DesktopBackdropView> make(const cg::Rect& frame);
    explicit DesktopBackdropView(const cg::Rect& frame);

    void show(const std::shared_ptr<ns::Screen>& screen, bool reread, cg::Size size, cg::Point offset, double scale);
    bool blurs() const { return blurs_; }
    void setBlurs(bool on);
    void setDimmed(bool dimmed, bool animated);
    bool isDimmed() const { return isDimmed_; }
    void letGo();
    bool coversOpaquely() const;

    std::function<void()> onChange;
    Source source() const { return source_; }
    bool readsWindow() const { return readsWindow_; }
    const std::optional<Shown>& shown() const { return shown_; }
    const std::optional<LastShow>& lastShow() const { return lastShow_; }

    // The layers, for the picture store and for hosts and tests that look at what is drawn.
    const std::shared_ptr<ca::Layer>& picture() const { return picture_; }
    const std::shared_ptr<ca::Layer>& live() const { return live_; }
    const std::shared_ptr<ca::GradientLayer>& gradient() const { return gradient_; }
    const std::shared_ptr<ca::Layer>& dimming() const { return dimming_; }

    bool isFlipped() const override { return true; }
    std::shared_ptr<ns::View> hitTest(cg::Point) override { return nullptr; }
    void viewDidChangeEffectiveAppearance() override;

private:
    // The factor of the blurred look ("launchpadBackdropScale").
    static double backdropScale();

    bool showWallpaperWindow(const std::shared_ptr<ns::Screen>& screen, bool reread, cg::Size size, cg::Point offset,
                             double scale);
    void showPicture(const std::shared_ptr<cg::Image>& image, bool opaque, const std::string& gravity,
                     const ca::ColorRef& fill, const cg::Rect& rect, double rasterScale);
    bool keepsPendingPicture(const cg::Rect& rect) const;
    std::string desktopVariant(const ns::DesktopImageOptions& options) const;
    void pictureReady(const ns::URL& url);
    void windowPictureReady();
    void reshowFromLast();
    void crossFade();
    std::shared_ptr<ca::Layer> liveLayer();
    std::shared_ptr<ca::Layer> makeLiveLayer(std::vector<std::shared_ptr<objc::Object>> filters) const;
    void showGradient(const cg::Rect& rect);
    void rebuildDim();
    std::shared_ptr<ca::Layer> makeDimLayer() const;
    void removeDim();
    void changed();

    Source source_ = Source::gradient;
    std::shared_ptr<ca::Layer> picture_ = ca::Layer::make();
    std::shared_ptr<ca::Layer> live_;
    std::shared_ptr<ca::GradientLayer> gradient_;
    std::optional<Shown> shown_;
    std::optional<LastShow> lastShow_;
    bool pictureIsOpaque_ = false;
    bool blurs_ = true;
    std::shared_ptr<ca::Layer> dimming_;
    bool isDimmed_ = false;
    bool readsWindow_ = false;
};

} // namespace corvane
