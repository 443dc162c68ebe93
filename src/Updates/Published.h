#pragma once
// Change feeds for an observable object: a stream its observers hear, and a published value
// whose every assignment (also of an equal value) is announced on the owner's will-change
// stream before it is stored, then handed to the value's own subscribers. Main thread only.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace corvane {

using Subscription = std::shared_ptr<void>;

template <typename... Args>
class ChangeStream final {
public:
    // The observer hears every later send until the subscription goes.
    Subscription subscribe(std::function<void(const Args&...)> observer)
    {
        auto held = std::make_shared<std::function<void(const Args&...)>>(std::move(observer));
        observers_.push_back(held);
        return held;
    }

    void send(const Args&... args)
    {
        // A copy: an observer may subscribe or let go while it is told.
        const auto observers = observers_;
        for (const auto& weak : observers)
            if (auto observer = weak.lock())
                (*observer)(args...);
        std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
    }

private:
    std::vector<std::weak_ptr<std::function<void(const Args&...)>>> observers_;
};

template <typename T>
class Published final {
public:
    Published(T initial, ChangeStream<>& willChange) : value_(std::move(initial)), willChange_(willChange) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const { return value_; }

    void set(T value)
    {
        willChange_.send();
        value_ = std::move(value);
        values_.send(value_);
    }

    // The observer hears the current value at once, then every assignment.
    Subscription subscribe(std::function<void(const T&)> observer)
    {
        auto subscription = values_.subscribe(observer);
        observer(value_);
        return subscription;
    }

private:
    T value_;
    ChangeStream<>& willChange_;
    ChangeStream<T> values_;
};

} // namespace corvane
