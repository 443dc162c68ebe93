/*
 * Declares a recorder for haptic requests: perform() appends a pattern and its timing, performed()
 * returns the entries so far and clearForTesting() empties them.
 */
#pragma once
// The trackpad's haptic feedback (NSHapticFeedbackManager): what was performed is recorded.

#include <cstdint>
#include <memory>
#include <vector>

namespace ns {

enum class HapticFeedbackPattern : std::int64_t { generic = 0, alignment = 1, levelChange = 2 };
enum class HapticFeedbackPerformanceTime : std::uint64_t { default_ = 0, now = 1, drawCompleted = 2 };

// Has no data members; the log lives outside the object and outlasts it.
class HapticFeedbackManager final {
public:
    struct Performed { HapticFeedbackPattern pattern; HapticFeedbackPerformanceTime time; };
    static std::shared_ptr<HapticFeedbackManager> defaultPerformer();
    void perform(HapticFeedbackPattern pattern, HapticFeedbackPerformanceTime time);
    std::vector<Performed> performed() const;
    void clearForTesting();
};

} // namespace ns
