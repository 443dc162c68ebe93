#pragma once
// Notifications between processes over the D-Bus session bus: a broadcast signal carrying the
// name, the object string (optional) and the user information as binary property-list bytes
// (optional, so "no dictionary" stays apart from an empty one). Every process with a centre
// hears every post, its own included; observers run on the main queue. Without a session bus
// posting does nothing and observers hear nothing (one log line says so).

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
        std::atomic<bool> removed_{false};
    };

    // The process's centre, connected on first use.
    static const std::shared_ptr<DistributedNotificationCenter>& defaultCenter();
    // A centre with a bus connection of its own (tests use two to stand for two processes).
    static std::shared_ptr<DistributedNotificationCenter> make();
    ~DistributedNotificationCenter();
    DistributedNotificationCenter(const DistributedNotificationCenter&) = delete;
    DistributedNotificationCenter& operator=(const DistributedNotificationCenter&) = delete;

    // `name` absent: every name; `object` absent: any object. `queue` absent: the main queue.
    // Delivery is always asynchronous, on the queue.
    std::shared_ptr<Token> addObserver(std::optional<std::string> name, std::optional<std::string> object,
                                       std::optional<dispatch::Queue> queue, Block block);
    // After this returns the block is not called again, not even by deliveries already queued.
    void removeObserver(const std::shared_ptr<Token>& token);

    // Sent before it returns. Every post is delivered immediately (no suspension is modelled),
    // so `deliverImmediately` is only recorded. A user information dictionary without a
    // property-list form (a null inside) is not posted, and logged.
    void post(std::string name, std::optional<std::string> object = std::nullopt,
              std::optional<Value::Dictionary> userInfo = std::nullopt, bool deliverImmediately = true);

    bool isConnected() const;

    // Test hook: hands a notification to this centre's observers exactly as one arriving from
    // another process (the user information round-trips through the wire form), from any
    // thread, with or without a bus.
    void deliverAsFromAnotherProcess(const DistributedNotification& notification);

    // Test hook: how many user-information payloads from the bus this centre has decoded. A
    // signal that no observer wants is never decoded (nor, for a name the bus can match,
    // even received).
    std::size_t userInfosDecodedForTesting() const;

    struct Impl;
    explicit DistributedNotificationCenter(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace ns
