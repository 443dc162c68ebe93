#pragma once
// An alert (NSAlert): a message, informative text and buttons, run modally or as a sheet on a
// window. There is no one to click here, so the answer is scripted: a test (or the run) says
// which button is chosen, the first one by default (response 1000).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ns {

class Window;

enum class AlertStyle : std::int64_t { warning = 0, informational = 1, critical = 2 };

namespace modalresponse {
inline constexpr std::int64_t alertFirstButtonReturn = 1000;
inline constexpr std::int64_t alertSecondButtonReturn = 1001;
inline constexpr std::int64_t alertThirdButtonReturn = 1002;
inline constexpr std::int64_t stop = -1000;
inline constexpr std::int64_t abort = -1001;
inline constexpr std::int64_t cancel = 0;
inline constexpr std::int64_t ok = 1;
} // namespace modalresponse

class Alert final : public std::enable_shared_from_this<Alert> {
public:
    static std::shared_ptr<Alert> make();

    std::string messageText, informativeText;
    AlertStyle alertStyle = AlertStyle::warning;
    void addButton(std::string title) { buttons_.push_back(std::move(title)); }
    const std::vector<std::string>& buttons() const { return buttons_; }
    // A button's hasDestructiveAction, by index; buttons start without it.
    void setHasDestructiveAction(std::size_t button, bool on) {
        if (button >= buttons_.size()) return;
        destructive_.resize(buttons_.size());
        destructive_[button] = on;
    }
    bool hasDestructiveAction(std::size_t button) const { return button < destructive_.size() && destructive_[button]; }

    // 1000 + the scripted button's index. Runs the main loop until the scripted answer comes:
    // the blocks, timers and notifications already due run first, as in the platform's modal
    // loop. Main thread only.
    std::int64_t runModal();
    // Attaches the alert as the window's sheet; the completion runs when the sheet ends (on the
    // main queue, with the scripted answer, unless a test ends it first with endSheet).
    void beginSheetModal(const std::shared_ptr<Window>& window, std::function<void(std::int64_t)> completion);

    // The scripted answer for the next alerts, as a button index (0 = first); absent: the first.
    static void setScriptedButton(std::optional<std::size_t> index);
    // Every alert shown so far, in order (tests read the texts).
    static std::vector<std::shared_ptr<Alert>> shown();
    static void clearForTesting();

private:
    std::int64_t scriptedResponse() const;
    std::vector<std::string> buttons_;
    std::vector<bool> destructive_;
};

// The sheet attached to a window, and ending it (NSWindow.attachedSheet / endSheet).
struct Sheets {
    static std::shared_ptr<Alert> attachedSheet(const Window& window);
    static bool endSheet(const Window& window, std::int64_t response);
};

} // namespace ns
