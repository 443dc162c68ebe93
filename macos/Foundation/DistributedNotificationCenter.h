#pragma once
// Notifications between processes over the D-Bus session bus: a broadcast signal carrying the
// name, the object string (optional), the user information as binary property-list bytes
// (optional, so "no dictionary" stays apart from an empty one) and the poster's
// deliver-immediately flag. Every process with a centre hears every post, its own included;
// observers run on the main queue. Without a session bus posting does nothing and observers
// hear nothing (one log line says so).
//
// As on the platform, a centre can be suspended (the application suspends its default centre
// while it is inactive): each observer then gets what its suspension behaviour says, and what
// was held arrives, in order, when delivery resumes. A post made for immediate delivery, or one
// that an observer asks to take at once, goes as if delivery resumed for it alone: what was held
// first, then that notification to every observer of it, whatever their behaviour.

#include "Value.h"

#include "Dispatch/Queue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ns {

struct DistributedNotification {
    std::string name;
    std::optional<std::string> object;
    std::optional<Value::Dictionary> userInfo;
};

// What a suspended centre does with a notification for an observer (NSNotificationSuspensionBehavior).
enum class NotificationSuspensionBehavior {
    drop = 1,                // lost
    coalesce = 2,            // only the last one of each name and object is kept
    hold = 3,                // every one is kept
    deliverImmediately = 4,  // delivered at once, to every observer of it, after flushing what was kept
};

class DistributedNotificationCenter final {
public:
    using Block = std::function<void(const DistributedNotification&)>;

    class Token {
    public:
        bool isRemoved() const { return removed_.load(); }

    private:
        friend class DistributedNotificationCenter;
        std::optional<std::string> name;
        std::optional<std::string> object;
        dispatch::Queue queue{dispatch::main()};
        Block block;
        NotificationSuspensionBehavior behaviour = NotificationSuspensionBehavior::coalesce;
        std::atomic<bool> removed_{false};
    };

    // The process's centre, connected on first use.
    static const std::shared_ptr<DistributedNotificationCenter>& defaultCenter();
    // A centre with a bus connection of its own (tests use two to stand for two processes).
    static std::shared_ptr<DistributedNotificationCenter> make();
    ~DistributedNotificationCenter();
    DistributedNotificationCenter(const DistributedNotificationCenter&) = delete;
    DistributedNotificationCenter& operator=(const DistributedNotificationCenter&) = delete;

    // The largest user information accepted from the bus, in its wire form: refused unread
    // beyond it. The largest message the system posts (the settings values with an opening
    // page) stays well below a megabyte even for a folder listing thousands of applications.
    static constexpr std::size_t maximumUserInfoBytes = 8u << 20;

    // At most this many notifications are kept for observers while suspended; past it the
    // oldest go (a burst from a hostile poster cannot grow them without limit).
    static constexpr std::size_t maximumHeldNotifications = 1024;

    // `name` absent: every name; `object` absent: any object. `queue` absent: the main queue.
    // Delivery is always asynchronous, on the queue. The behaviour applies while the centre is
    // suspended; coalescing is the platform's default.
    std::shared_ptr<Token> addObserver(std::optional<std::string> name, std::optional<std::string> object,
                                       std::optional<dispatch::Queue> queue, Block block,
                                       NotificationSuspensionBehavior behaviour = NotificationSuspensionBehavior::coalesce);
    // After this returns the block is not called again, not even by deliveries already queued.
    void removeObserver(const std::shared_ptr<Token>& token);

    // Sent before it returns. `deliverImmediately` reaches every observer even in a suspended
    // centre (the platform's default for this call is not to). A user information dictionary
    // without a property-list form (a null inside) is not posted, and logged.
    void post(std::string name, std::optional<std::string> object = std::nullopt,
              std::optional<Value::Dictionary> userInfo = std::nullopt, bool deliverImmediately = false);

    // Suspending keeps or drops what arrives, by each observer's behaviour; resuming delivers
    // what was kept, in the order it came.
    bool suspended() const;
    void setSuspended(bool suspended);

    bool isConnected() const;

    // Test hook: hands a notification to this centre's observers exactly as one arriving from
    // another process (the user information round-trips through the wire form), from any
    // thread, with or without a bus.
    void deliverAsFromAnotherProcess(const DistributedNotification& notification, bool deliverImmediately = false);

    // Test hook: how many user-information payloads from the bus this centre has decoded. A
    // signal that no observer wants is never decoded (nor, for a name the bus can match,
    // even received).
    std::size_t userInfosDecodedForTesting() const;
    // Test hook: how many user-information payloads were refused unread for their size.
    std::size_t userInfosRefusedForTesting() const;

    struct Impl;
    explicit DistributedNotificationCenter(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace ns
