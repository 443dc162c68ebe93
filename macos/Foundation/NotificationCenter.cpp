#include "NotificationCenter.h"

#include <algorithm>

namespace ns {

std::shared_ptr<NotificationCenter> NotificationCenter::make() { return std::make_shared<NotificationCenter>(); }

const std::shared_ptr<NotificationCenter>& NotificationCenter::defaultCenter()
{
    // Never destroyed: views and other objects stop observing in their destructors, and some
    // of them (the application's windows and what they hold) are only torn down among the
    // static destructors, which may run after this centre's would have.
    static const auto& center = *new std::shared_ptr<NotificationCenter>(make());
    return center;
}

std::shared_ptr<NotificationCenter::Token> NotificationCenter::addObserver(std::optional<std::string> name,
                                                                           std::shared_ptr<const void> object,
                                                                           std::optional<dispatch::Queue> queue,
                                                                           Block block, std::weak_ptr<const void> owner)
{
    auto token = std::make_shared<Token>();
    // An empty block would throw when called; such an observer simply hears nothing.
    if (!block)
        block = [](const Notification&) {};
    token->name = std::move(name);
    token->objectIdentity = object.get();
    token->object = object;
    token->queue = std::move(queue);
    token->block = std::move(block);
    // An empty weak pointer is ordered equal to a default one; anything else had an owner.
    const std::weak_ptr<const void> none;
    token->hasOwner = owner.owner_before(none) || none.owner_before(owner);
    token->owner = std::move(owner);
    std::lock_guard guard(lock_);
    observers_.push_back(token);
    return token;
}

void NotificationCenter::removeObserver(const std::shared_ptr<Token>& token)
{
    if (!token)
        return;
    token->removed_.store(true);
    std::lock_guard guard(lock_);
    observers_.erase(std::remove(observers_.begin(), observers_.end(), token), observers_.end());
}

void NotificationCenter::post(const Notification& notification)
{
    std::vector<std::shared_ptr<Token>> matching;
    {
        std::lock_guard guard(lock_);
        // Observers whose owner is gone leave now.
        observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                        [](const std::shared_ptr<Token>& t) {
                                            if (t->hasOwner && t->owner.expired()) {
                                                t->removed_.store(true);
                                                return true;
                                            }
                                            return false;
                                        }),
                         observers_.end());
        for (auto& t : observers_) {
            if (t->name && *t->name != notification.name)
                continue;
            if (t->objectIdentity && (t->objectIdentity != notification.object.get() || t->object.expired()))
                continue;
            matching.push_back(t);
        }
    }
    // Blocks run outside the lock: they may post, add or remove observers.
    for (auto& t : matching) {
        if (t->removed_.load())
            continue;
        if (!t->queue || t->queue->isCurrent()) {
            t->block(notification);
            continue;
        }
        t->queue->async([t, notification] {
            if (!t->removed_.load() && !(t->hasOwner && t->owner.expired()))
                t->block(notification);
        });
    }
}

void NotificationCenter::post(std::string name, std::shared_ptr<const void> object,
                              std::optional<Value::Dictionary> userInfo)
{
    post(Notification{std::move(name), std::move(object), std::move(userInfo)});
}

std::size_t NotificationCenter::observerCount() const
{
    std::lock_guard guard(lock_);
    return observers_.size();
}

} // namespace ns
