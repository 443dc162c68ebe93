#include "AppKit/Alert.h"

#include "AppKit/Application.h"
#include "AppKit/Button.h"
#include "AppKit/Font.h"
#include "AppKit/Panel.h"
#include "AppKit/Screen.h"
#include "AppKit/TextField.h"
#include "AppKit/View.h"
#include "Dispatch/MainLoop.h"
#include "Dispatch/Queue.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>

namespace ns {

namespace {

struct Attached {
    // Keyed by address: a window gone without ending its sheet must not lend it to a new
    // window made at the same address.
    std::weak_ptr<const Window> window;
    std::shared_ptr<Alert> alert;
    std::function<void(std::int64_t)> completion;
};

std::mutex mutex;  // guards the three below
std::optional<std::size_t> scripted;
std::vector<std::shared_ptr<Alert>> history;
std::map<const Window*, Attached> sheets;

// The answers the running modal loops wait for, innermost last (main thread).
std::vector<std::shared_ptr<std::optional<std::int64_t>>>& modalLoops() {
    static std::vector<std::shared_ptr<std::optional<std::int64_t>>> loops;
    return loops;
}

// The panel's measures, in points.
constexpr cg::Float panelWidth = 260, margin = 16, gap = 8, buttonHeight = 28, buttonGap = 8;

} // namespace

std::shared_ptr<Alert> Alert::make() { return std::make_shared<Alert>(); }

void Alert::addButton(std::string title) {
    buttons_.push_back(std::move(title));
    destructive_.resize(buttons_.size());
}

void Alert::setHasDestructiveAction(std::size_t button, bool on) {
    if (button >= buttons_.size()) return;
    destructive_[button] = on;
}

std::optional<std::int64_t> Alert::scriptedResponse() const {
    std::lock_guard lock(mutex);
    if (!scripted) return std::nullopt;
    const std::size_t count = std::max<std::size_t>(buttons_.size(), 1);
    const std::size_t index = *scripted < count ? *scripted : 0;
    return modalresponse::alertFirstButtonReturn + static_cast<std::int64_t>(index);
}

std::shared_ptr<Window> Alert::window() {
    if (!panel_) layout();
    return panel_;
}

std::vector<std::shared_ptr<Button>> Alert::buttonViews() {
    if (!panel_) layout();
    return buttonViews_;
}

// The platform's modern alert: the texts centred above the buttons, the first (default)
// button trailing in a row when two fit, else stacked with the first on top. An alert without
// buttons gets "OK", as on the platform.
void Alert::layout() {
    dispatch::assertMain();
    if (buttons_.empty()) addButton("OK");
    if (!panel_) {
        panel_ = Window::make<Panel>(cg::Rect(0, 0, panelWidth, 100), windowstyle::titled | windowstyle::fullSizeContentView);
        panel_->setTitlebarAppearsTransparent(true);
        panel_->setTitleVisibility(1);
        for (int b = 0; b < 3; ++b) panel_->setStandardButtonHidden(b, true);
    }
    auto content = std::make_shared<View>(cg::Rect(0, 0, panelWidth, 100));
    const cg::Float textWidth = panelWidth - 2 * margin;
    std::vector<std::shared_ptr<View>> texts;
    auto message = TextField::wrappingLabel(messageText);
    message->setFont(Font::boldSystemFont(13));
    message->setAlignment(ct::TextAlignment::center);
    texts.push_back(message);
    if (!informativeText.empty()) {
        auto info = TextField::wrappingLabel(informativeText);
        info->setFont(Font::systemFont(11));
        info->setAlignment(ct::TextAlignment::center);
        texts.push_back(info);
    }
    for (auto& t : texts) {
        std::static_pointer_cast<TextField>(t)->setPreferredMaxLayoutWidth(textWidth);
        t->setFrameSize({textWidth, std::ceil(t->fittingSize().height)});
    }
    buttonViews_.clear();
    std::weak_ptr<Alert> weak = weak_from_this();
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        auto button = Button::make(buttons_[i], [weak, i](const std::shared_ptr<Control>&) {
            if (auto self = weak.lock()) self->answer(modalresponse::alertFirstButtonReturn + static_cast<std::int64_t>(i));
        });
        if (i == 0) button->setKeyEquivalent("\r");
        else if (buttons_[i] == "Cancel") button->setKeyEquivalent("\x1b");
        button->setHasDestructiveAction(hasDestructiveAction(i));
        buttonViews_.push_back(button);
    }
    // Bottom up: the buttons, then the texts above them.
    const bool row = buttonViews_.size() == 2;
    const cg::Float rowWidth = (textWidth - buttonGap) / 2;
    cg::Float y = margin;
    if (row) {
        buttonViews_[1]->setFrame(cg::Rect(margin, y, rowWidth, buttonHeight));
        buttonViews_[0]->setFrame(cg::Rect(margin + rowWidth + buttonGap, y, rowWidth, buttonHeight));
        y += buttonHeight;
    } else {
        for (auto it = buttonViews_.rbegin(); it != buttonViews_.rend(); ++it) {
            (*it)->setFrame(cg::Rect(margin, y, textWidth, buttonHeight));
            y += buttonHeight + (it + 1 == buttonViews_.rend() ? 0 : buttonGap);
        }
    }
    for (auto& b : buttonViews_) content->addSubview(b);
    y += margin;
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
        (*it)->setFrameOrigin({margin, y});
        content->addSubview(*it);
        y += (*it)->frame().height() + gap;
    }
    const cg::Float height = y - gap + margin + Window::titleBarHeight;
    content->setFrameSize({panelWidth, height});
    const cg::Rect before = panel_->frame();
    panel_->setFrame(cg::Rect(before.minX(), before.maxY() - height, panelWidth, height), false);
    panel_->setContentView(content);
}

void Alert::answer(std::int64_t response) {
    if (modalAnswer_) {
        if (!modalAnswer_->has_value()) *modalAnswer_ = response;
        return;
    }
    if (auto parent = sheetParent_.lock()) Sheets::endSheet(*parent, response);
}

std::int64_t Alert::runModal() {
    dispatch::assertMain();
    {
        std::lock_guard lock(mutex);
        history.push_back(shared_from_this());
    }
    auto keep = shared_from_this();
    layout();
    panel_->center();
    panel_->makeKeyAndOrderFront();
    auto answered = std::make_shared<std::optional<std::int64_t>>();
    modalAnswer_ = answered;
    modalLoops().push_back(answered);
    // As on the platform, a nested modal loop: what is already queued on the main queue (and
    // the timers and notifications that land meanwhile) runs before the answer comes. A
    // scripted answer stands for the press, so it queues behind them.
    if (const auto scriptedAnswer = scriptedResponse())
        dispatch::main().async([answered, response = *scriptedAnswer] {
            if (!answered->has_value()) *answered = response;
        });
    dispatch::mainLoop().runUntil([&] { return answered->has_value(); }, std::numeric_limits<double>::infinity());
    std::erase(modalLoops(), answered);
    modalAnswer_.reset();
    panel_->orderOut();
    return **answered;
}

void Alert::beginSheetModal(const std::shared_ptr<Window>& window, std::function<void(std::int64_t)> completion) {
    dispatch::assertMain();
    if (!window) return;
    {
        std::lock_guard lock(mutex);
        history.push_back(shared_from_this());
        sheets[window.get()] = Attached{window, shared_from_this(), std::move(completion)};
    }
    sheetParent_ = window;
    layout();
    // A sheet hangs from the middle of its window's top edge.
    const cg::Rect parent = window->frame();
    const cg::Rect own = panel_->frame();
    panel_->setFrameOrigin({std::round(parent.midX() - own.width() / 2), parent.maxY() - own.height()});
    panel_->makeKeyAndOrderFront();
    const auto scriptedAnswer = scriptedResponse();
    if (!scriptedAnswer) return;
    std::weak_ptr<Window> weak = window;
    std::weak_ptr<Alert> self = shared_from_this();
    dispatch::main().async([weak, self, response = *scriptedAnswer] {
        auto w = weak.lock();
        auto a = self.lock();
        if (!w || !a || Sheets::attachedSheet(*w) != a) return;
        Sheets::endSheet(*w, response);
    });
}

void Alert::setScriptedButton(std::optional<std::size_t> index) {
    std::lock_guard lock(mutex);
    scripted = index;
}

std::vector<std::shared_ptr<Alert>> Alert::shown() {
    std::lock_guard lock(mutex);
    return history;
}

void Alert::clearForTesting() {
    std::lock_guard lock(mutex);
    scripted.reset();
    history.clear();
    sheets.clear();
}

namespace {
// The sheet entry of this very window, dropping one left by a window gone from that address.
std::map<const Window*, Attached>::iterator findSheet(const Window& window) {
    auto it = sheets.find(&window);
    if (it == sheets.end()) return it;
    if (it->second.window.expired()) {
        sheets.erase(it);
        return sheets.end();
    }
    return it;
}
} // namespace

std::shared_ptr<Alert> Sheets::attachedSheet(const Window& window) {
    std::lock_guard lock(mutex);
    auto it = findSheet(window);
    return it == sheets.end() ? nullptr : it->second.alert;
}

bool Sheets::endSheet(const Window& window, std::int64_t response) {
    std::shared_ptr<Alert> alert;
    std::shared_ptr<Window> parent;
    std::function<void(std::int64_t)> completion;
    {
        std::lock_guard lock(mutex);
        auto it = findSheet(window);
        if (it == sheets.end()) return false;
        alert = std::move(it->second.alert);
        parent = std::const_pointer_cast<Window>(it->second.window.lock());
        completion = std::move(it->second.completion);
        sheets.erase(it);
    }
    alert->sheetParent_.reset();
    const bool sheetWasKey = alert->panel_ && alert->panel_->isKeyWindow();
    if (alert->panel_) alert->panel_->orderOut();
    // The window the sheet hung from takes the keys back.
    if (sheetWasKey && parent && parent->isVisible()) parent->makeKeyWindow();
    if (completion) completion(response);
    return true;
}

// ---- The application's modal loop: an alert's runModal is the one here.

void Application::stopModal() { stopModal(modalresponse::stop); }

void Application::stopModal(std::int64_t code) {
    dispatch::assertMain();
    auto& loops = modalLoops();
    if (!loops.empty() && !loops.back()->has_value()) *loops.back() = code;
}

void Application::abortModal() { stopModal(modalresponse::abort); }

} // namespace ns
