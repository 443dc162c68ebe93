#pragma once
// A scroll view (NSScrollView): a clip view onto a document view, scrollers that hide when the
// document fits, content and scroller insets, and scrolling by wheel and trackpad events.
// Trackpad gestures (events with phases, then the momentum events the window server sends
// after the fingers lift) stretch past the document's ends against a growing resistance; when
// the gesture or its momentum ends the view settles back to the edge on the clock. Line-based
// wheel events stop at the edges. An event in a direction it cannot scroll goes up the
// responder chain. Main thread only.

#include "AppKit/ClipView.h"
#include "AppKit/EdgeInsets.h"
#include "AppKit/Scroller.h"
#include "AppKit/View.h"
#include "Dispatch/TimerSource.h"

#include <cstdint>
#include <memory>

namespace ns {

class Color;

enum class ScrollElasticity : std::int64_t { automatic = 0, none = 1, allowed = 2 };

// NSRectEdge bits for the private "allowedPocketEdges": where the scroll view would draw its
// own scroll-edge effect.
namespace pocketedge {
inline constexpr std::int64_t minX = 1, minY = 2, maxX = 4, maxY = 8, all = 15;
}

class ScrollView : public View {
public:
    explicit ScrollView(cg::Rect frame = {});
    ~ScrollView() override;

    std::shared_ptr<ClipView> contentView() const {
        attachClip();
        return clip_;
    }
    void setContentView(std::shared_ptr<ClipView> clip);
    std::shared_ptr<View> documentView() const { return clip_->documentView(); }
    void setDocumentView(std::shared_ptr<View> v);
    cg::Rect documentVisibleRect() const { return clip_->documentVisibleRect(); }
    cg::Size contentSize() const { return clip_->frame().size; }
    // Flipped, so the clip view and scrollers are placed from the top.
    bool isFlipped() const override { return true; }

    bool hasVerticalScroller() const { return hasVertical_; }
    void setHasVerticalScroller(bool on);
    bool hasHorizontalScroller() const { return hasHorizontal_; }
    void setHasHorizontalScroller(bool on);
    // Made when first asked for or when the scroll view gets that scroller.
    std::shared_ptr<Scroller> verticalScroller();
    std::shared_ptr<Scroller> horizontalScroller();
    bool autohidesScrollers() const { return autohides_; }
    void setAutohidesScrollers(bool on);
    ScrollerStyle scrollerStyle() const { return style_; }
    void setScrollerStyle(ScrollerStyle s);

    // The clip view's background, as on the platform.
    bool drawsBackground() const { return clip_->drawsBackground(); }
    void setDrawsBackground(bool on) { clip_->setDrawsBackground(on); }
    std::shared_ptr<Color> backgroundColor() const { return clip_->backgroundColor(); }
    void setBackgroundColor(std::shared_ptr<Color> c) { clip_->setBackgroundColor(std::move(c)); }

    bool automaticallyAdjustsContentInsets() const { return clip_->automaticallyAdjustsContentInsets(); }
    void setAutomaticallyAdjustsContentInsets(bool on) { clip_->setAutomaticallyAdjustsContentInsets(on); }
    EdgeInsets contentInsets() const { return clip_->contentInsets(); }
    void setContentInsets(EdgeInsets e);
    EdgeInsets scrollerInsets() const { return scrollerInsets_; }
    void setScrollerInsets(EdgeInsets e);

    ScrollElasticity verticalScrollElasticity() const { return verticalElasticity_; }
    void setVerticalScrollElasticity(ScrollElasticity e) { verticalElasticity_ = e; }
    ScrollElasticity horizontalScrollElasticity() const { return horizontalElasticity_; }
    void setHorizontalScrollElasticity(ScrollElasticity e) { horizontalElasticity_ = e; }
    // Points per line of a line-based wheel event.
    cg::Float verticalLineScroll = 10, horizontalLineScroll = 10;

    // The private "allowedPocketEdges" (pocketedge bits); 0 switches the system's own
    // scroll-edge effect off.
    std::int64_t allowedPocketEdges() const { return pocketEdges_; }
    void setAllowedPocketEdges(std::int64_t edges) { pocketEdges_ = edges; }

    // Lays out the clip view and scrollers.
    void tile();
    // Brings the scrollers in line with the clip view's position (the clip view calls it).
    void reflectScrolledClipView(ClipView& clip);
    void scrollWheel(const Event& e) override;
    void setFrameSize(cg::Size s) override;
    void viewWillMoveToSuperview(const std::shared_ptr<View>& newSuperview) override;
    void viewWillMoveToWindow(const std::shared_ptr<Window>& newWindow) override;
    // Whether the document is past an edge, and whether it is easing back.
    bool isStretched() const;
    bool isSettling() const { return static_cast<bool>(settle_); }

    // How long the return from a stretched edge takes.
    static constexpr double settleDuration = 0.35;

private:
    struct Axis;
    Axis axis(bool vertical) const;
    bool elastic(bool vertical) const;
    void settle();
    void stopSettling();
    void updateScrollers();
    // The clip view becomes the first subview once this view is owned by a shared pointer.
    void attachClip() const;

    std::shared_ptr<ClipView> clip_;
    std::shared_ptr<Scroller> vertical_, horizontal_;
    bool hasVertical_ = false, hasHorizontal_ = false, autohides_ = false;
    ScrollerStyle style_ = ScrollerStyle::overlay;
    EdgeInsets scrollerInsets_;
    ScrollElasticity verticalElasticity_ = ScrollElasticity::automatic, horizontalElasticity_ = ScrollElasticity::automatic;
    std::int64_t pocketEdges_ = pocketedge::all;
    // The unresisted position the gesture has asked for, per axis, while one runs.
    cg::Point raw_;
    bool gesture_ = false, momentum_ = false, momentumBounced_ = false;
    std::shared_ptr<dispatch::TimerSource> settle_;
};

} // namespace ns
