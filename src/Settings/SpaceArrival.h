#pragma once
// Brings a window onto the Space being shown when it is presented: just before the window is
// ordered front, its move-to-active-Space behaviour goes on, and `time` seconds after the last
// presentation it goes off again, so the window then stays where it is like any other. Main
// thread only.

#include <cstdint>
#include <memory>

namespace dispatch { class WorkItem; }
namespace ns { class Window; }

namespace corvane {

class SpaceArrival final {
public:
    // NSWindowCollectionBehaviorMoveToActiveSpace.
    static constexpr std::uint64_t moveToActiveSpace = 1 << 1;

    static std::shared_ptr<SpaceArrival> make(double time) { return std::make_shared<SpaceArrival>(time); }
    explicit SpaceArrival(double time) : time(time) {}

    // Call before making the window key and ordering it front.
    void arrive(const std::shared_ptr<ns::Window>& window);

    const double time;
    // The pending removal; it stays here after running until the next arrival replaces it.
    const std::shared_ptr<dispatch::WorkItem>& ending() const { return ending_; }

private:
    std::shared_ptr<dispatch::WorkItem> ending_;
};

} // namespace corvane
