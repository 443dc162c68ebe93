#pragma once
// A plain mutual-exclusion lock with the platform lock's names; also usable with
// std::lock_guard / std::unique_lock.

#include <mutex>

namespace dispatch {

class Lock final {
public:
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool tryLock() { return mutex_.try_lock(); }
    bool try_lock() { return mutex_.try_lock(); }

private:
    std::mutex mutex_;
};

using UnfairLock = Lock;

} // namespace dispatch
