#pragma once
// The in-process notification centre: posts by name with an optional object and user
// information, block observers filtered by name and object, tokens to remove them. There is a
// default centre per process; other centres (the workspace's) are separate instances.

#include "Value.h"

#include "Dispatch/Queue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ns {

struct Notification {
    std::string name;
    // The posting object, compared by identity; callers that know its type cast it back.
    std::shared_ptr<const void> object;
    std::optional<Value::Dictionary> userInfo;
};

class NotificationCenter final {
public:
    using Block = std::function<void(const Notification&)>;

    // Handed out by addObserver; removing it stops delivery. Dropping it does not (as on the
    // platform): the owner removes its tokens, or passes itself as the observer's owner.
    class Token {
    public:
        bool isRemoved() const { return removed_.load(); }

    private:
        friend class NotificationCenter;
        std::optional<std::string> name;
        const void* objectIdentity = nullptr;
        std::weak_ptr<const void> object;
        std::optional<dispatch::Queue> queue;
        Block block;
        std::weak_ptr<const void> owner;
        bool hasOwner = false;
        std::atomic<bool> removed_{false};
    };

    static std::shared_ptr<NotificationCenter> make();
    static const std::shared_ptr<NotificationCenter>& defaultCenter();

    // `name` absent: every name. `object` null: posts from any object. `queue` absent: the
    // block runs on the posting thread before post() returns; a queue gets the block as an
    // async job, except that a post made on that queue's own thread (the main thread for the
    // main queue) runs it in place, since the platform's post waits for queued observers.
    // With an `owner`, the observer goes away by itself once the owner is destroyed.
    std::shared_ptr<Token> addObserver(std::optional<std::string> name, std::shared_ptr<const void> object,
                                       std::optional<dispatch::Queue> queue, Block block,
                                       std::weak_ptr<const void> owner = {});
    // After this returns the block is not called again, not even by deliveries already queued.
    void removeObserver(const std::shared_ptr<Token>& token);

    // Synchronous: observers without a queue have all run when it returns.
    void post(const Notification& notification);
    void post(std::string name, std::shared_ptr<const void> object = nullptr,
              std::optional<Value::Dictionary> userInfo = std::nullopt);

    std::size_t observerCount() const;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

private:
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<Token>> observers_;  // guarded by lock_
};

} // namespace ns
