#pragma once
// Shows one application's icon in an ordinary view hierarchy: a plain image view with a given
// picture, with a live stand-alone icon glass laid over it whenever the system can make one
// (the picture is hidden while the glass shows). The glass is rebuilt only when the window's
// backing scale or the view's width changes. Main thread only.
//
// Only the designated form exists: the system's archive and frame-only initialisers, which it
// never uses, are left out.

#include "AppKit/Image.h"
#include "AppKit/ImageView.h"
#include "AppKit/View.h"
#include "CoreGraphics/Rect.h"
#include "Foundation/URL.h"
#include "Icons/IconGlass.h"

#include <memory>

namespace corvane {

class AppIconView final : public ns::View {
public:
    // `image` is shown by the plain picture; null shows none.
    static std::shared_ptr<AppIconView> make(ns::URL url, std::shared_ptr<ns::Image> image, const cg::Rect& frame);

    const ns::URL& url() const { return url_; }
    const std::shared_ptr<ns::ImageView>& picture() const { return picture_; }
    // Absent until made, and while it cannot be made.
    const std::shared_ptr<IconGlass>& glass() const { return glass_; }

    void viewDidMoveToWindow() override;
    void viewDidChangeBackingProperties() override;
    void layout() override;
    void setFrameSize(cg::Size size) override;

    AppIconView(ns::URL url, const cg::Rect& frame);

private:
    struct MadeFor {
        double scale = 0;
        double side = 0;
    };

    void refreshGlass();

    const ns::URL url_;
    std::shared_ptr<ns::ImageView> picture_;
    std::shared_ptr<IconGlass> glass_;
    MadeFor madeFor_;
};

} // namespace corvane
