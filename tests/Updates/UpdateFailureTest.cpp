/*
 * Checks how an error is sorted into offline, network or other, and which sentence the user then
 * reads. The tests build nested errors with urlError and chain, then pass them to cause() and
 * message(); the flag given to message() tells a failed update from a failed check. Only URL
 * errors decide for offline or network, and the search for one follows the underlying errors to a
 * fixed depth, so both the order and the length of a chain matter.
 */
#include "Updates/UpdateFailure.h"

#include <gtest/gtest.h>

#include <memory>

namespace corvane {
namespace {

using UpdateFailure::Cause;

// An error whose chain holds `depth - 1` framework errors and then `last` (depth counts the
// error itself as the first).
ns::Error chain(int depth, const ns::Error& last)
{
    // The chain is built from the inside out: last is the innermost error, and each round wraps
    // one framework error around it. With depth 3 the loop runs once and the returned error is the
    // third.
    auto inner = std::make_shared<const ns::Error>(last);
    for (int i = depth - 1; i > 1; --i)
        inner = std::make_shared<const ns::Error>("org.example.updater", i, std::nullopt, inner);
    // At depth 1 there is nothing to wrap, so the error itself is returned and the loop above has
    // not run.
    if (depth == 1)
        return last;
    return ns::Error("org.example.updater", 1, std::nullopt, inner);
}

ns::Error urlError(std::int64_t code) { return ns::Error(ns::URLErrorDomain, code); }

TEST(UpdateFailure, TextsUseTheTypographicApostrophe)
{
    // Written as escapes, so that a plain apostrophe typed into a constant fails here instead of
    // passing unnoticed.
    EXPECT_EQ(UpdateFailure::offline, "You\u2019re not connected to the internet.");
    EXPECT_EQ(UpdateFailure::serverUnreachable, "Couldn\u2019t connect to the update server.");
    EXPECT_EQ(UpdateFailure::downloadFailed, "Couldn\u2019t download the update.");
    EXPECT_EQ(UpdateFailure::checkFailed, "Couldn\u2019t check for updates. Try again later.");
    EXPECT_EQ(UpdateFailure::installFailed, "Couldn\u2019t install the update. Try again later.");
}

TEST(UpdateFailure, CauseAndMessageForCheckAndUpdate)
{
    // The last two fields are the sentences for message(error, false), after a check, and
    // message(error, true), during an update.
    struct Case {
        const char* name;
        ns::Error error;
        Cause cause;
        std::string_view check;
        std::string_view update;
    };
    // Offline reads the same for a check and an update, while the other causes have a sentence for
    // each. The nested row puts -1001 around -1009: the outer URL error is met first, so the
    // result is network although an offline code lies deeper.
    const std::vector<Case> cases{
        {"not connected", urlError(-1009), Cause::offline, UpdateFailure::offline, UpdateFailure::offline},
        {"roaming off", urlError(-1018), Cause::offline, UpdateFailure::offline, UpdateFailure::offline},
        {"data not allowed", urlError(-1020), Cause::offline, UpdateFailure::offline, UpdateFailure::offline},
        {"timed out under a framework error", chain(2, urlError(-1001)), Cause::network,
         UpdateFailure::serverUnreachable, UpdateFailure::downloadFailed},
        {"cannot find host", urlError(-1003), Cause::network, UpdateFailure::serverUnreachable,
         UpdateFailure::downloadFailed},
        {"call is active is not offline", urlError(-1019), Cause::network, UpdateFailure::serverUnreachable,
         UpdateFailure::downloadFailed},
        {"the first URL error decides", chain(2, ns::Error(ns::URLErrorDomain, -1001, std::nullopt,
                                                           std::make_shared<const ns::Error>(urlError(-1009)))),
         Cause::network, UpdateFailure::serverUnreachable, UpdateFailure::downloadFailed},
        {"installation time-out", ns::Error("gg.velk.corvane.updates", 1, "Couldn\u2019t install the update."),
         Cause::other, UpdateFailure::checkFailed, UpdateFailure::installFailed},
        {"POSIX error", ns::Error::posix(5), Cause::other, UpdateFailure::checkFailed, UpdateFailure::installFailed},
        {"domain compared exactly", ns::Error("nsurlerrordomain", -1009), Cause::other, UpdateFailure::checkFailed,
         UpdateFailure::installFailed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateFailure::cause(c.error), c.cause) << c.name;
        EXPECT_EQ(UpdateFailure::message(c.error, false), c.check) << c.name;
        EXPECT_EQ(UpdateFailure::message(c.error, true), c.update) << c.name;
    }
}

TEST(UpdateFailure, ChainIsSearchedEightErrorsDeep)
{
    // At depth 8 seven framework errors lie above the URL error, and it is still found. Two codes
    // are tried so that reaching the error and telling offline from network are both covered.
    for (int depth = 1; depth <= 8; ++depth) {
        EXPECT_EQ(UpdateFailure::cause(chain(depth, urlError(-1009))), Cause::offline) << depth;
        EXPECT_EQ(UpdateFailure::cause(chain(depth, urlError(-1005))), Cause::network) << depth;
    }
    // Nine is the first depth out of reach. The URL error is then not seen, and the error counts
    // as other, with the general sentences instead of the offline one.
    for (int depth : {9, 10, 50}) {
        EXPECT_EQ(UpdateFailure::cause(chain(depth, urlError(-1009))), Cause::other) << depth;
        EXPECT_EQ(UpdateFailure::message(chain(depth, urlError(-1009)), false), UpdateFailure::checkFailed) << depth;
        EXPECT_EQ(UpdateFailure::message(chain(depth, urlError(-1009)), true), UpdateFailure::installFailed) << depth;
    }
}

} // namespace
} // namespace corvane
