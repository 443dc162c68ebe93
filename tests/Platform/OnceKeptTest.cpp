// A value worked out on the first ask: made once, handed out after that without asking its maker
// again, and made anew after it is forgotten.

#include "Platform/OnceKept.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace corvane;

TEST(OnceKept, TheFirstAskMakesTheValueAndLaterAsksKeepIt)
{
    // Made per test, so nothing is kept when the first ask comes.
    OnceKept<std::string> kept;
    EXPECT_EQ(kept.current(), std::nullopt) << "nothing before the first ask";
    int made = 0;
    // Wraps a text in a maker that counts its own runs, so `made` tells how often a maker really
    // ran, not how often get was called.
    const auto make = [&](const char* text) {
        return [&made, text] {
            ++made;
            return std::string(text);
        };
    };
    EXPECT_EQ(kept.get(make("first")), "first");
    EXPECT_EQ(kept.get(make("second")), "first") << "a later maker is not asked";
    EXPECT_EQ(made, 1);
    EXPECT_EQ(kept.current(), "first");

    kept.forget();
    EXPECT_EQ(kept.current(), std::nullopt);
    // Only the first and third makers have run by now, so `made` ends at 2 although get was called
    // three times.
    EXPECT_EQ(kept.get(make("third")), "third");
    EXPECT_EQ(made, 2);
}

TEST(OnceKept, AskedFromManyThreadsAtOnceTheValueIsMadeOnce)
{
    OnceKept<int> kept;
    std::atomic<int> made{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> askers;
    for (int i = 0; i < 8; ++i)
        askers.emplace_back([&] {
            // 8 threads ask 200 times each, 1600 asks in all. A second run of the maker would give
            // 2 * 7 = 14, which also counts as wrong.
            for (int n = 0; n < 200; ++n)
                if (kept.get([&] { return ++made * 7; }) != 7)
                    ++wrong;
        });
    // The threads use `kept`, `made` and `wrong` by reference, so they are joined before the
    // counts are read and those locals go.
    for (auto& asker : askers)
        asker.join();
    EXPECT_EQ(made.load(), 1);
    EXPECT_EQ(wrong.load(), 0);
}
