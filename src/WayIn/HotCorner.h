#pragma once
// The hot corner: a tiny, nearly invisible panel over the chosen corner of every screen (or of
// one display) whose tracking area reports the pointer's entry. An entry fires `onTrigger`
// unless a mouse button is held, the front application has switched process switching off, or
// the last firing was under 0.3 s ago. After an entry the corner stays disarmed until the
// pointer has left its neighbourhood, watched by a poll whose interval adapts to how recent
// the entry is and how long the user has been idle. Corners another screen continues past get
// no panel. Main thread only.
// Renames: the field `pollInterval` is `currentPollInterval()`, since the static rule keeps
// the name `pollInterval`.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "AppKit/Panel.h"
#include "AppKit/View.h"
#include "CoreGraphics/Rect.h"
#include "Dispatch/TimerSource.h"
#include "Foundation/NotificationCenter.h"

namespace corvane {

enum class ScreenCorner { topLeft, topRight, bottomLeft, bottomRight };
inline constexpr ScreenCorner allScreenCorners[] = {ScreenCorner::topLeft, ScreenCorner::topRight,
                                                    ScreenCorner::bottomLeft, ScreenCorner::bottomRight};
std::string_view rawValue(ScreenCorner corner);
std::optional<ScreenCorner> screenCorner(std::string_view raw);

enum class HotCornerHold { buttonDown, presentationOptions, refractory };
std::string_view rawValue(HotCornerHold hold);

// The view filling a corner panel: reports entries, swallows clicks.
class HotCornerView final : public ns::View {
public:
    explicit HotCornerView(cg::Rect frame);
    std::function<void()> onEnter;

    void updateTrackingAreas() override;
    void mouseEntered(const ns::Event& e) override;
    bool acceptsFirstMouse(const ns::Event*) const override { return true; }
    void mouseDown(const ns::Event&) override {}
    void rightMouseDown(const ns::Event&) override {}
    void otherMouseDown(const ns::Event&) override {}
};

class HotCornerPanel final : public ns::Panel {
public:
    static std::shared_ptr<HotCornerPanel> make(std::uint32_t displayID, cg::Rect frame);
    HotCornerPanel(std::uint32_t displayID, cg::Rect frame);

    std::function<void()> onEnter;
    std::uint32_t displayID() const { return displayID_; }

    bool canBecomeKeyWindow() const override { return false; }
    bool canBecomeMainWindow() const override { return false; }

private:
    void setUpPanel();
    const std::uint32_t displayID_;
};

class HotCorner final : public std::enable_shared_from_this<HotCorner> {
public:
    struct Hand {
        std::function<cg::Point()> pointer;  // global, origin bottom left
        std::function<std::uint64_t()> buttons;
        std::function<double()> idle;  // seconds since the last input event
        static Hand defaults();
    };

    static constexpr cg::Float squareSize = 2;
    static constexpr cg::Float leaveMargin = 4;
    static constexpr double refractory = 0.3;
    static constexpr double fastPoll = 0.1;
    static constexpr double fastPollWindow = 2;
    static constexpr double slowPoll = 0.5;
    static constexpr double idlePoll = 5;
    static constexpr double idleAfter = 5;

    static std::shared_ptr<HotCorner> make();
    ~HotCorner();

    // Builds the panels; no corner takes everything down.
    void set(std::optional<ScreenCorner> corner, std::optional<std::uint32_t> only = std::nullopt);
    // Treats the panel of that display as entered; false when there is none.
    bool enter(std::uint32_t display);

    std::function<void()> onTrigger = [] {};
    Hand hand = Hand::defaults();

    const std::optional<ScreenCorner>& corner() const { return corner_; }
    long fires() const { return fires_; }
    long holds() const { return holds_; }
    const std::optional<HotCornerHold>& lastHold() const { return lastHold_; }
    long polls() const { return polls_; }
    const std::optional<double>& currentPollInterval() const { return pollInterval_; }
    std::vector<std::pair<std::uint32_t, cg::Rect>> panelFrames() const;
    std::optional<std::uint32_t> disarmedDisplay() const;
    // The panels themselves, so a test can send them real pointer events.
    const std::vector<std::shared_ptr<HotCornerPanel>>& panels() const { return panels_; }

    // Pure rules.
    static std::optional<cg::Rect> square(ScreenCorner corner, const cg::Rect& frame,
                                          const std::vector<cg::Rect>& screens);
    // Top edge in, bottom edge out (global coordinates grow upwards).
    static bool isNear(cg::Point point, const cg::Rect& rect);
    static cg::Rect grown(const cg::Rect& rect);
    static std::optional<HotCornerHold> hold(std::uint64_t buttons, bool processSwitchingDisabled, double sinceFire);
    static double pollInterval(double sinceEntered, double idle);

    HotCorner() = default;

private:
    void entered(const std::shared_ptr<HotCornerPanel>& panel);
    void disarm(const std::shared_ptr<HotCornerPanel>& panel);
    void schedulePoll();
    void stopPoll();
    void leaveCheck();

    std::optional<ScreenCorner> corner_;
    std::optional<std::uint32_t> only_;
    std::vector<std::shared_ptr<HotCornerPanel>> panels_;
    std::shared_ptr<ns::NotificationCenter::Token> screensObserver_;
    std::shared_ptr<HotCornerPanel> disarmed_;
    std::shared_ptr<dispatch::TimerSource> poll_;
    double enteredAt_ = 0;
    double firedAt_ = -std::numeric_limits<double>::infinity();
    long fires_ = 0;
    long holds_ = 0;
    std::optional<HotCornerHold> lastHold_;
    long polls_ = 0;
    std::optional<double> pollInterval_;
};

} // namespace corvane
