#include "Platform/Tuning.h"

#include <cmath>
#include <string>

#include "Foundation/Strings.h"
#include "Foundation/UserDefaults.h"

namespace corvane::Tuning {

double value(std::string_view key, double builtIn, Bounds bounds)
{
    const std::string name = "corvane." + std::string(key);
    const std::optional<ns::Value> stored = ns::UserDefaults::standard()->objectForKey(name);
    if (!stored)
        return builtIn;

    std::optional<double> number = stored->numberAsDouble();  // a Boolean counts as 0 or 1
    if (!number) {
        if (const std::string* text = stored->stringValue())
            number = ns::parseCDouble(*text);
    }
    if (!number || !std::isfinite(*number) || *number < bounds.lower || *number > bounds.upper)
        return builtIn;
    return *number;
}

} // namespace corvane::Tuning
