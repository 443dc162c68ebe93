#pragma once
// The row of page dots under the launcher's grid: a window of at most four dots that slides
// with a spring when the page changes, clicks that turn to a page, and a held press that
// scrubs through the pages and flicks to an end on a fast release. An accessibility radio
// group of the visible pages. Main thread only.
//
// The host frames the view over `gripFrame(layout, width)`, tells it the page and count with
// `set(page, count)` and hears the user through `turn` (clicks and accessibility presses),
// `jump` (scrub, hold and flick switches; it calls `set` before it returns) and `onFeedback`.
// `jump` is set through `setJump`, since changing it re-checks the grip. Only the designated
// initialiser exists: the archive and frame-only forms are left out.

#include "AppKit/AccessibilityElement.h"
#include "AppKit/Cursor.h"
#include "AppKit/View.h"
#include "Dispatch/WorkItem.h"
#include "Foundation/NotificationCenter.h"
#include "Layout/LaunchpadLayout.h"
#include "PageDots/PageDotsFeedback.h"
#include "PageDots/PageDotsScrub.h"
#include "PageDots/PageDotsScrubRecord.h"
#include "PageDots/PageDotsSpring.h"
#include "PageDots/PageDotsVelocity.h"
#include "QuartzCore/Layer.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class LaunchpadPageDotsView final : public ns::View {
public:
    using Turn = std::function<void(long)>;
    using Jump = std::function<bool(long)>;

    // A layer that answers no action for any key, so nothing on it animates by accident.
    class StillLayer final : public ca::Layer {
    public:
        static std::shared_ptr<StillLayer> make() { return std::make_shared<StillLayer>(); }
        std::optional<std::shared_ptr<ca::Animation>> defaultAction(const std::string&) const override
        {
            return std::shared_ptr<ca::Animation>();
        }
    };

    // One visible page for assistive readers; pressing it calls `press`.
    class DotElement final : public ns::AccessibilityElement {
    public:
        long page = 0;
        std::function<void()> press = [] {};
        bool accessibilityPerformPress() override
        {
            press();
            return true;
        }
    };

    struct PointerState {
        bool pressing = false;
        bool scrubbing = false;
        bool worn = false;
        bool stepPending = false;
        friend bool operator==(const PointerState&, const PointerState&) = default;
    };

    static std::shared_ptr<LaunchpadPageDotsView> make(Turn turn);
    explicit LaunchpadPageDotsView(Turn turn);
    ~LaunchpadPageDotsView() override;

    // The band the host gives the view as its frame: 30 points high with the default grip.
    static cg::Rect gripFrame(const LaunchpadLayout& layout, double width);

    Turn turn;
    std::function<void(PageDotsFeedback)> onFeedback;
    const Jump& jump() const { return jump_; }
    void setJump(Jump jump);

    void set(long page, long count);
    long page() const { return page_; }
    long count() const { return count_; }
    double start() const { return start_; }

    PageDotsScrubRecord scrubRecord;
    PointerState pointerState() const;
    // Sets the pointer's shape while a real press scrubs; null asks for the arrow.
    std::function<void(const std::shared_ptr<ns::Cursor>&)> wear;

    // The point of slot x (counted from 1, may be fractional) in view coordinates.
    cg::Point dotCenter(double slot) const;
    // A press started by the host, not by a mouse: it never wears the closed hand.
    void press(cg::Point point);

    // The layers, for hosts and tests that look at what is drawn.
    const std::shared_ptr<StillLayer>& row() const { return row_; }
    const std::shared_ptr<StillLayer>& strip() const { return strip_; }
    const std::map<long, std::shared_ptr<ca::Layer>>& dots() const { return dots_; }

    bool isFlipped() const override { return true; }
    bool acceptsFirstMouse(const ns::Event*) const override { return true; }
    std::shared_ptr<ns::View> hitTest(cg::Point pointInSuperview) override;
    void mouseDown(const ns::Event& e) override;
    void mouseDragged(const ns::Event& e) override;
    void mouseUp(const ns::Event& e) override;
    void resetCursorRects() override;
    void viewDidHide() override;
    void viewDidMoveToWindow() override;
    void viewDidChangeBackingProperties() override;
    void layout() override;
    std::vector<std::shared_ptr<objc::Object>> accessibilityChildren() const override;

private:
    struct Run {
        PageDotsSpring spring;
        double step = 0;
        std::vector<double> starts;
    };

    struct Press {
        cg::Point point;
        std::optional<long> dot;
        bool real = false;
    };

    struct Pointer {
        std::optional<Press> press;
        std::shared_ptr<dispatch::WorkItem> hold;
        bool scrubbing = false;
        bool worn = false;
        bool moved = false;
        std::optional<cg::Point> last;
        std::shared_ptr<dispatch::WorkItem> pace;
        double paceDue = 0;
        double lastStep = 0;
        PageDotsVelocity velocity;
        std::shared_ptr<ns::NotificationCenter::Token> occlusion;
    };

    double scale() const;
    cg::Point center() const;
    cg::Point stripPosition(double start) const;
    cg::Rect dotBox(long page) const;
    std::optional<cg::Rect> grip() const;
    std::optional<long> dotAt(cg::Point point) const;
    std::shared_ptr<ca::Layer> dotLayer(long page);
    static void colour(ca::Layer& dot, bool current);
    // Removes the dots of pages not visible for the current start; gives the visible pages.
    std::vector<long> dropHiddenDots();

    void relayout();
    void animate(long fromPage);
    void settle(int token);
    void refreshElements();
    void buildElements() const;

    void pressAt(cg::Point point, bool real);
    void holdFired();
    void dragged(cg::Point point);
    void released(cg::Point point);
    // Where the scrub heads from the latest pointer position, and at what pace.
    PageDotsScrub::Step scrubStep() const;
    void updateScrub();
    void paceFired();
    bool switchTo(long target);
    void resetPointer();
    void updateCursor();
    void stopObservingOcclusion();

    Jump jump_;
    std::shared_ptr<StillLayer> row_ = StillLayer::make();
    std::shared_ptr<StillLayer> strip_ = StillLayer::make();
    std::map<long, std::shared_ptr<ca::Layer>> dots_;
    long page_ = 0;
    long count_ = 1;
    double start_ = 0;
    std::optional<Run> run_;
    int serial_ = 0;
    Pointer pointer_;
    // Children are made only when asked for, so the cache changes from const readers too.
    mutable std::optional<std::vector<std::shared_ptr<DotElement>>> elements_;
};

} // namespace corvane
