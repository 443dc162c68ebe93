#pragma once
// Forgets every kept tunable when made and again when gone: the test reads the user defaults it
// sets, and leaves none of the numbers it read to the next test of the same process.

#include "Platform/Tuning.h"

namespace corvane::test {

class FreshTunables final {
public:
    FreshTunables() { Tuning::forgetKeptForTesting(); }
    ~FreshTunables() { Tuning::forgetKeptForTesting(); }
    FreshTunables(const FreshTunables&) = delete;
    FreshTunables& operator=(const FreshTunables&) = delete;
};

} // namespace corvane::test
