#pragma once
// A system value with an optional override (`standIn`) that replaces it, announcing a name on
// the process's default centre whenever the effective value changes: the shared rule of the
// display options and Low Power Mode. Main thread.

#include <optional>
#include <utility>

#include "Foundation/NotificationCenter.h"

namespace corvane {

template <class T> class StoodInValue final {
public:
    StoodInValue(T system, const char* didChange)
        : system_(std::move(system)), didChange_(didChange)
    {
    }

    T effective() const { return standIn_.value_or(system_); }
    bool isStoodIn() const { return standIn_.has_value(); }

    void setStandIn(std::optional<T> value)
    {
        const T before = effective();
        standIn_ = std::move(value);
        announceIfChanged(before);
    }

    // The system value is kept current under an override, so a later clearing announces a drift.
    void setSystem(T value)
    {
        const T before = effective();
        system_ = std::move(value);
        announceIfChanged(before);
    }

private:
    void announceIfChanged(const T& before) const
    {
        if (!(effective() == before))
            ns::NotificationCenter::defaultCenter()->post(didChange_);
    }

    T system_;
    std::optional<T> standIn_;
    const char* didChange_;
};

} // namespace corvane
