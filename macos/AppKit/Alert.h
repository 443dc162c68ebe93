#pragma once
// An alert (NSAlert): a message, informative text and buttons in a panel of its own, run
// modally or as a sheet on a window. It waits for a press of one of its buttons (a click on it
// in the alert's window, Return for the first, Escape for one titled "Cancel"), for stopModal
// or for endSheet; a test may script the button chosen instead. Main thread only.
// Application::stopModal and abortModal are defined with it: runModal is the modal loop here.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ns {

class Button;
class Panel;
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
    // The first button is the default one (Return); one titled "Cancel" answers Escape.
    void addButton(std::string title);
    const std::vector<std::string>& buttons() const { return buttons_; }
    // A button's hasDestructiveAction, by index; buttons start without it.
    void setHasDestructiveAction(std::size_t button, bool on);
    bool hasDestructiveAction(std::size_t button) const { return button < destructive_.size() && destructive_[button]; }

    // The alert's panel and its buttons, laid out when first asked for; runModal and
    // beginSheetModal lay it out again for the texts and buttons as they are then.
    std::shared_ptr<Window> window();
    std::vector<std::shared_ptr<Button>> buttonViews();

    // Shows the panel, key, and serves the main loop until an answer comes: 1000 + the
    // pressed button's index, or what stopModal gives. Blocks already queued run first, as in
    // the platform's modal loop. Main thread only.
    std::int64_t runModal();
    // Attaches the panel as the window's sheet; the completion runs when the sheet ends: a
    // button pressed (1000 + its index) or endSheet with its response.
    void beginSheetModal(const std::shared_ptr<Window>& window, std::function<void(std::int64_t)> completion);

    // Tests: the next alerts answer this button (an index, 0 = first) on the main queue's next
    // turn, as if it were pressed; absent (the default): they wait for a press.
    static void setScriptedButton(std::optional<std::size_t> index);
    // Every alert shown so far, in order (tests read the texts).
    static std::vector<std::shared_ptr<Alert>> shown();
    static void clearForTesting();

private:
    std::optional<std::int64_t> scriptedResponse() const;
    void layout();
    void answer(std::int64_t response);

    std::vector<std::string> buttons_;
    std::vector<bool> destructive_;
    std::shared_ptr<Panel> panel_;
    std::vector<std::shared_ptr<Button>> buttonViews_;
    // Where the answer goes: the modal loop running it, or the window it is the sheet of.
    std::shared_ptr<std::optional<std::int64_t>> modalAnswer_;
    std::weak_ptr<Window> sheetParent_;
    friend struct Sheets;
};

// The sheet attached to a window, and ending it (NSWindow.attachedSheet / endSheet).
struct Sheets {
    static std::shared_ptr<Alert> attachedSheet(const Window& window);
    static bool endSheet(const Window& window, std::int64_t response);
};

} // namespace ns
