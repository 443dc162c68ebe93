/*
 * Checks the kind and range of a dictionary entry and gives nothing when either is wrong. Callers
 * look the entry up with entry() first and choose the default themselves.
 */
#include "SettingsLink/SettingsReaders.h"

#include <cmath>

namespace corvane {

std::optional<double> readSeconds(const ns::Value& entry, double lower, double upper)
{
    std::optional<double> seconds;
    // Integers are accepted too, so a whole number of seconds such as 60 reads as 60.0.
    if (const auto real = entry.realValue())
        seconds = *real;
    else if (const auto integer = entry.integerValue())
        seconds = static_cast<double>(*integer);
    if (!seconds || !std::isfinite(*seconds) || !(lower <= *seconds && *seconds <= upper))
        return std::nullopt;
    return seconds;
}

std::optional<std::int64_t> readInteger(const ns::Value& entry, std::int64_t lower, std::int64_t upper)
{
    const auto integer = entry.integerValue();
    if (!integer || *integer < lower || *integer > upper)
        return std::nullopt;
    return integer;
}

std::optional<bool> readFlag(const ns::Value& entry)
{
    return entry.boolValue();
}

const ns::Value& entry(const ns::Value::Dictionary& dictionary, std::string_view key)
{
    // Static because a reference to it is returned; a local null value would be gone by then. A
    // found entry's reference lasts only as long as the dictionary's element.
    static const ns::Value missing;
    const auto it = dictionary.find(key);
    return it == dictionary.end() ? missing : it->second;
}

} // namespace corvane
