#include "AppKit/Alert.h"

#include "AppKit/Window.h"
#include "Dispatch/MainLoop.h"
#include "Dispatch/Queue.h"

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

std::mutex mutex;
std::optional<std::size_t> scripted;
std::vector<std::shared_ptr<Alert>> history;
std::map<const Window*, Attached> sheets;

} // namespace

std::shared_ptr<Alert> Alert::make() { return std::make_shared<Alert>(); }

std::int64_t Alert::scriptedResponse() const {
    std::lock_guard lock(mutex);
    const std::size_t count = std::max<std::size_t>(buttons_.size(), 1);
    const std::size_t index = scripted && *scripted < count ? *scripted : 0;
    return modalresponse::alertFirstButtonReturn + static_cast<std::int64_t>(index);
}

std::int64_t Alert::runModal() {
    dispatch::assertMain();
    {
        std::lock_guard lock(mutex);
        history.push_back(shared_from_this());
    }
    // As on the platform, a nested modal loop: what is already queued on the main queue (and
    // the timers and notifications that land meanwhile) runs before the answer comes. The
    // scripted answer is the click, so it queues behind them.
    auto answer = std::make_shared<std::optional<std::int64_t>>();
    const std::int64_t scriptedAnswer = scriptedResponse();
    dispatch::main().async([answer, scriptedAnswer] { *answer = scriptedAnswer; });
    dispatch::mainLoop().runUntil([&] { return answer->has_value(); }, std::numeric_limits<double>::infinity());
    return **answer;
}

void Alert::beginSheetModal(const std::shared_ptr<Window>& window, std::function<void(std::int64_t)> completion) {
    if (!window) return;
    {
        std::lock_guard lock(mutex);
        history.push_back(shared_from_this());
        sheets[window.get()] = Attached{window, shared_from_this(), std::move(completion)};
    }
    const std::int64_t answer = scriptedResponse();
    std::weak_ptr<Window> weak = window;
    std::weak_ptr<Alert> self = shared_from_this();
    dispatch::main().async([weak, self, answer] {
        auto w = weak.lock();
        auto a = self.lock();
        if (!w || !a || Sheets::attachedSheet(*w) != a) return;
        Sheets::endSheet(*w, answer);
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
    std::function<void(std::int64_t)> completion;
    {
        std::lock_guard lock(mutex);
        auto it = findSheet(window);
        if (it == sheets.end()) return false;
        completion = std::move(it->second.completion);
        sheets.erase(it);
    }
    if (completion) completion(response);
    return true;
}

} // namespace ns
