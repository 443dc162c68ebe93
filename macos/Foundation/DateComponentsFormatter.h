#pragma once
// Durations as words in en_US, full units style: "15 seconds", "1 minute", "1 hour, 5 minutes".

#include <string>

namespace ns {

class DateComponentsFormatter final {
public:
    enum Unit : unsigned { second = 1, minute = 2, hour = 4, day = 8 };

    void setAllowedUnits(unsigned units) { allowedUnits_ = units ? units : (second | minute | hour); }
    unsigned allowedUnits() const { return allowedUnits_; }
    // 0 means no limit.
    void setMaximumUnitCount(int count) { maximumUnitCount_ = count; }

    // Splits `seconds` into the allowed units, largest first, dropping zero units (a zero
    // duration shows the smallest unit: "0 seconds"). The smallest unit shown is rounded.
    std::string string(double seconds) const;

private:
    unsigned allowedUnits_ = second | minute | hour;
    int maximumUnitCount_ = 0;
};

} // namespace ns
