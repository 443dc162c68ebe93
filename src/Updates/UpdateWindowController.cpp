/*
 * Builds the update window lazily and wires it both ways. Phase changes in the model reach the
 * window's closable flag through an observer, and a close request travels back from the window to
 * onClose. Both callbacks hold weak references, so neither keeps the controller alive.
 */
#include "Updates/UpdateWindowController.h"

#include "AppKit/Application.h"

namespace corvane {

std::shared_ptr<UpdateWindowController> UpdateWindowController::make(std::shared_ptr<UpdatePromptModel> m, UpdateApp a) {
    auto c = std::make_shared<UpdateWindowController>(std::move(m), std::move(a));
    std::weak_ptr<UpdateWindowController> weak = c;
    // makeWindow hands this weak reference to the window's callback; a controller built without
    // make has an empty one, and its close requests would go nowhere.
    c->self_ = c;
    c->model->observers.push_back([weak](UpdatePromptModel::Change change) {
        auto me = weak.lock();
        if (!me || change.kind != UpdatePromptModel::Change::Kind::phase || !me->window) return;
        me->window->isClosable = updateWindowClosable(me->model->phase());
    });
    return c;
}

UpdateWindowController::UpdateWindowController(std::shared_ptr<UpdatePromptModel> m, UpdateApp a)
    : model(std::move(m)), app(std::move(a)) {}

std::shared_ptr<UpdateWindow> UpdateWindowController::makeWindow() {
    auto prompt = UpdatePromptView::make(model, app);
    auto w = UpdateWindow::make(prompt);
    w->setIdentifier("update");
    w->setTitle("Software Update");
    w->onCloseRequest = [weak = self_] {
        if (auto me = weak.lock(); me && me->onClose) me->onClose();
    };
    // The model's observer does nothing while there is no window, so the current phase has to be
    // read here.
    w->isClosable = updateWindowClosable(model->phase());
    w->center();
    window = w;
    return w;
}

void UpdateWindowController::show(bool activating) {
    auto w = window ? window : makeWindow();
    if (activating) {
        w->makeKeyAndOrderFront();
        ns::Application::shared()->activate();
        w->orderFrontRegardless();
        return;
    }
    if (w->isVisible()) return;
    w->orderFrontRegardless();
}

void UpdateWindowController::close() {
    if (!window) return;
    // The member is emptied and the callback dropped before closing, so hasWindow is already false
    // and this window can no longer reach onClose.
    auto w = std::move(window);
    window.reset();
    w->onCloseRequest = nullptr;
    w->close();
}

} // namespace corvane
