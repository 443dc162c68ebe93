#pragma once
// A block that can be cancelled before it runs: a cancelled item that is still waiting on a
// queue is skipped when its turn comes.

#include <atomic>
#include <functional>
#include <memory>

namespace dispatch {

class WorkItem final {
public:
    static std::shared_ptr<WorkItem> make(std::function<void()> block);

    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }
    // Runs the block unless the item was cancelled.
    void perform();

    explicit WorkItem(std::function<void()> block) : block_(std::move(block)) {}

private:
    std::function<void()> block_;
    std::atomic<bool> cancelled_{false};
};

} // namespace dispatch
