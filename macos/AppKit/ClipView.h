#pragma once
// The view a scroll view looks through at its document (NSClipView): its bounds origin is the
// scroll position. Scrolling to a point keeps the document in view, content insets allowing;
// a bounds origin set through the animator glides there on the clock, posting a bounds change
// at every step. The document draws only the part that can be seen, with some overdraw, and
// redraws when scrolling leaves that part. Main thread only.

#include "AppKit/EdgeInsets.h"
#include "AppKit/View.h"
#include "Dispatch/TimerSource.h"
#include "Foundation/NotificationCenter.h"

#include <memory>

namespace ns {

class Color;

class ClipView : public View {
public:
    explicit ClipView(cg::Rect frame = {});
    ~ClipView() override;

    std::shared_ptr<View> documentView() const { return document_; }
    void setDocumentView(std::shared_ptr<View> v);
    // Follows the document, so its top stays put when the clip view resizes.
    bool isFlipped() const override;

    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool on);
    std::shared_ptr<Color> backgroundColor() const { return background_; }
    void setBackgroundColor(std::shared_ptr<Color> c);
    EdgeInsets contentInsets() const { return insets_; }
    void setContentInsets(EdgeInsets e);
    bool automaticallyAdjustsContentInsets() const { return autoInsets_; }
    void setAutomaticallyAdjustsContentInsets(bool on) { autoInsets_ = on; }

    // The document's frame (in this view's coordinates), at least as large as the visible area.
    cg::Rect documentRect() const;
    // What can be seen of the document, in the document's coordinates.
    cg::Rect documentVisibleRect() const;
    // The range the bounds origin may take: x and y from min to max (min wins when the
    // document is smaller than the view).
    cg::Rect scrollableRange() const;
    // The proposed bounds moved the least to keep the document in view.
    cg::Rect constrainBoundsRect(const cg::Rect& proposed) const;
    // Moves the bounds origin to the nearest allowed point (animated inside the animator).
    void scroll(cg::Point to);

    // Inside an animator call or an implicit-animation group the origin moves over the
    // group's duration with its timing curve; otherwise it lands at once.
    void setBoundsOrigin(cg::Point p) override;
    bool isAnimatingScroll() const { return static_cast<bool>(glide_); }
    void setFrameSize(cg::Size s) override;
    void draw(const cg::Rect& dirtyRect) override;
    std::shared_ptr<ca::Layer> makeBackingLayer() override;

    // How far beyond the visible part the document is drawn, as a share of the visible size.
    static constexpr double overdraw = 0.5;

protected:
    bool isOpaqueForMouse() const override { return drawsBackground_; }

private:
    void boundsMoved();
    void updatePreparedContent();
    void stopGlide();

    std::shared_ptr<View> document_;
    std::shared_ptr<NotificationCenter::Token> documentFrameObserver_;
    bool drawsBackground_ = true, autoInsets_ = true;
    std::shared_ptr<Color> background_;
    EdgeInsets insets_;
    std::shared_ptr<dispatch::TimerSource> glide_;
};

} // namespace ns
