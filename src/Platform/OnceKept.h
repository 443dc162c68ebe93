#pragma once
// A value worked out on first ask and kept for the rest of the process: a binding looked up,
// a folder or a measure. It is asked from any thread, so it sits behind one lock; tests forget
// it, and the next ask works it out again. Keep one in a static that is never destroyed, so
// threads still running at exit can ask.

#include <mutex>
#include <optional>

namespace corvane {

template <class T> class OnceKept final {
public:
    // The kept value, made by `make` (under the lock) when there is none yet.
    template <class Make> T get(Make&& make)
    {
        std::lock_guard hold(lock_);
        if (!value_)
            value_ = make();
        return *value_;
    }

    // The kept value, if one has been made.
    std::optional<T> current() const
    {
        std::lock_guard hold(lock_);
        return value_;
    }

    void forget()
    {
        std::lock_guard hold(lock_);
        value_.reset();
    }

private:
    mutable std::mutex lock_;
    std::optional<T> value_;
};

} // namespace corvane
