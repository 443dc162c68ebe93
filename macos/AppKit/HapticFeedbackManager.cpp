/*
 * Records each haptic request in call order in one mutex-guarded list, which is file-level, so
 * every manager object shares it and not just the default performer.
 */
#include "AppKit/HapticFeedbackManager.h"

#include <mutex>

namespace ns {

namespace {
std::mutex mutex;
std::vector<HapticFeedbackManager::Performed> log;
} // namespace

std::shared_ptr<HapticFeedbackManager> HapticFeedbackManager::defaultPerformer() {
    static const auto m = std::make_shared<HapticFeedbackManager>();
    return m;
}

void HapticFeedbackManager::perform(HapticFeedbackPattern pattern, HapticFeedbackPerformanceTime time) {
    std::lock_guard lock(mutex);
    log.push_back({pattern, time});
}

std::vector<HapticFeedbackManager::Performed> HapticFeedbackManager::performed() const {
    std::lock_guard lock(mutex);
    // Returns a copy, so the caller can read it after the lock is released.
    return log;
}

void HapticFeedbackManager::clearForTesting() {
    std::lock_guard lock(mutex);
    log.clear();
}

} // namespace ns
