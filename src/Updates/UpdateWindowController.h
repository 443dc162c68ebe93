#pragma once
// Owns the update window for the update driver: makes it on first use, shows it with or
// without activating the application, closes it, and keeps its closable state in step with
// the prompt model's phase. Main thread only.

#include "Updates/UpdateWindow.h"

#include <functional>
#include <memory>

namespace corvane {

class UpdateWindowController final {
public:
    static std::shared_ptr<UpdateWindowController> make(std::shared_ptr<UpdatePromptModel> model, UpdateApp app);
    UpdateWindowController(std::shared_ptr<UpdatePromptModel> model, UpdateApp app);

    // Run when the window asks to be closed in a phase that allows it; the driver sets it.
    std::function<void()> onClose = [] {};
    std::shared_ptr<UpdatePromptModel> model;
    UpdateApp app;
    std::shared_ptr<UpdateWindow> window;

    void show(bool activating);
    std::shared_ptr<UpdateWindow> makeWindow();
    void close();
    bool hasWindow() const { return window != nullptr; }

private:
    std::weak_ptr<UpdateWindowController> self_;
};

} // namespace corvane
