#pragma once
// Checks a module's kept tunables row by row: each reads its built-in value with nothing stored,
// takes a stored number at either end of its bounds under its own key, and falls back to the
// built-in value just outside them. One table per module holds every key, default and bound.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Foundation/UserDefaults.h"
#include "Platform/Tuning.h"
#include "support/FreshTunables.h"
#include "support/TempHome.h"

namespace corvane::test {

struct TunableRow {
    const char* key;              // as stored in user defaults, without the "corvane." prefix
    std::function<double()> read; // what the module's callers are given
    double builtIn;
    double lower;
    double upper;
    double scale = 1;             // read() gives the stored number divided by this
};

inline void expectTunables(const std::vector<TunableRow>& rows)
{
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        TempHome home;
        FreshTunables fresh;
        auto defaults = ns::UserDefaults::standard();
        const std::string name = std::string("corvane.") + row.key;
        const auto readWith = [&](std::optional<double> stored) {
            if (stored)
                defaults->set(name, *stored);
            else
                defaults->removeObject(name);
            Tuning::forgetKeptForTesting();
            return row.read();
        };
        const double outside = std::max((row.upper - row.lower) * 1e-3, 1e-6);
        EXPECT_DOUBLE_EQ(readWith(std::nullopt), row.builtIn / row.scale) << "nothing stored";
        // A number inside that differs from the built-in one shows the key is read at all.
        const double mid = (row.lower + row.upper) / 2;
        const double inside = mid != row.builtIn ? mid : row.lower + (row.upper - row.lower) / 4;
        EXPECT_DOUBLE_EQ(readWith(inside), inside / row.scale) << "inside";
        EXPECT_DOUBLE_EQ(readWith(row.lower), row.lower / row.scale) << "the lower bound";
        EXPECT_DOUBLE_EQ(readWith(row.upper), row.upper / row.scale) << "the upper bound";
        EXPECT_DOUBLE_EQ(readWith(row.lower - outside), row.builtIn / row.scale) << "just below";
        EXPECT_DOUBLE_EQ(readWith(row.upper + outside), row.builtIn / row.scale) << "just above";
        defaults->removeObject(name);
    }
    Tuning::forgetKeptForTesting();
}

} // namespace corvane::test
