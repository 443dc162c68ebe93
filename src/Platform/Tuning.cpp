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

namespace {

// Starts at 1 so a Kept that was never read (generation 0) always reads.
std::atomic<std::uint64_t> readingGeneration{1};

} // namespace

double Kept::get() const
{
    const std::uint64_t now = readingGeneration.load(std::memory_order_acquire);
    if (readIn_.load(std::memory_order_acquire) == now)
        return value_.load(std::memory_order_relaxed);
    // Two threads reading at once both store the same number.
    const double read = value(key_, builtIn_, bounds_);
    value_.store(read, std::memory_order_relaxed);
    readIn_.store(now, std::memory_order_release);
    return read;
}

void forgetKeptForTesting()
{
    readingGeneration.fetch_add(1, std::memory_order_acq_rel);
}

} // namespace corvane::Tuning
