/*
 * Turns numbers and durations into fixed English text. Both number overloads end in the integer
 * one, which gathers digits from the right and reverses them; the floating-point one handles NaN
 * and infinity, then rounds. The duration formatter spreads a count of seconds over the allowed
 * units from largest to smallest, drops zero parts and joins the rest with commas.
 */
#include "DateComponentsFormatter.h"
#include "NumberFormatter.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace ns {

std::string NumberFormatter::string(std::int64_t number) const
{
    // Work on the magnitude as unsigned so INT64_MIN has one.
    const bool negative = number < 0;
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
    std::string digits;
    int count = 0;
    // The test comes last so that 0 still yields a digit. With grouping, 1234 is gathered as
    // "432,1" and reversed on return to "1,234".
    do {
        if (usesGroupingSeparator_ && count > 0 && count % 3 == 0)
            digits += ',';
        digits += static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
        ++count;
    } while (magnitude > 0);
    if (negative)
        digits += '-';
    return std::string(digits.rbegin(), digits.rend());
}

std::string NumberFormatter::string(double number) const
{
    if (std::isnan(number))
        return "NaN";
    if (std::isinf(number))
        return number < 0 ? "-\u221e" : "\u221e";
    const double r = std::round(number);
    // Casting a double outside the int64_t range is undefined behaviour, so magnitudes from 9.2e18
    // up become the nearest limit instead.
    if (r >= 9.2e18 || r <= -9.2e18)
        return string(static_cast<std::int64_t>(r > 0 ? INT64_MAX : INT64_MIN));
    return string(static_cast<std::int64_t>(r));
}

std::string DateComponentsFormatter::string(double seconds) const
{
    struct UnitInfo {
        Unit unit;
        double length;
        const char* one;
        const char* many;
    };
    // Must stay ordered from longest to shortest: allowed.back() is taken as the smallest unit,
    // and the loop below hands each remainder to the next one.
    static const UnitInfo units[] = {
        {day, 86400, "day", "days"},
        {hour, 3600, "hour", "hours"},
        {minute, 60, "minute", "minutes"},
        {second, 1, "second", "seconds"},
    };
    if (!std::isfinite(seconds))
        return {};
    const bool negative = seconds < 0;
    double rest = std::fabs(seconds);

    std::vector<const UnitInfo*> allowed;
    for (auto& u : units)
        if (allowedUnits_ & u.unit)
            allowed.push_back(&u);
    if (allowed.empty())
        return {};
    // Round to the smallest allowed unit first so "59.6 s" in minutes and seconds is "1 minute".
    const double smallest = allowed.back()->length;
    rest = std::round(rest / smallest) * smallest;

    std::vector<std::pair<const UnitInfo*, long long>> parts;
    for (std::size_t i = 0; i < allowed.size(); ++i) {
        const bool last = i + 1 == allowed.size();
        const long long n = last ? std::llround(rest / allowed[i]->length)
                                 : static_cast<long long>(std::floor(rest / allowed[i]->length));
        rest -= static_cast<double>(n) * allowed[i]->length;
        if (n != 0)
            parts.emplace_back(allowed[i], n);
    }
    // A duration that rounds to nothing still shows its smallest allowed unit, such as "0
    // seconds".
    if (parts.empty())
        parts.emplace_back(allowed.back(), 0);
    // Smaller parts are cut off, not rounded in: with hours, minutes and seconds allowed, 3725
    // limited to two parts gives "1 hour, 2 minutes". A limit of 0 or less keeps them all.
    if (maximumUnitCount_ > 0 && parts.size() > static_cast<std::size_t>(maximumUnitCount_))
        parts.resize(static_cast<std::size_t>(maximumUnitCount_));

    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += ", ";
        const long long n = parts[i].second;
        // Appended piece by piece: GCC 12 warns (-Wrestrict) about a text put in front of a
        // temporary string, wrongly.
        if (negative)
            out += '-';
        out += std::to_string(n);
        out += ' ';
        out += n == 1 ? parts[i].first->one : parts[i].first->many;
    }
    return out;
}

} // namespace ns
