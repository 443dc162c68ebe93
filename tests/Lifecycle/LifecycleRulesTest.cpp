/*
 * Checks the small rules that decide when the app closes, quits, registers its login item again or
 * keeps its welcome up. Most are plain functions tested with tables of inputs and results, and
 * times are passed in as numbers, so no test depends on a clock. Following a moved login item goes
 * through a scripted service that records its calls, because the order of steps matters there. The
 * welcome hold is the one rule with state: its tests start from a given state, make one call and
 * compare the state left behind.
 */
#include "Lifecycle/IdleClose.h"
#include "Lifecycle/LoginItemFollow.h"
#include "Lifecycle/OnlyCopy.h"
#include "Lifecycle/QuitAsked.h"
#include "Lifecycle/WelcomeDue.h"
#include "Lifecycle/WelcomeHold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace corvane {
namespace {

// Every ordered comparison with NaN is false, so rows using it pin down which way a rule falls
// when a time makes no sense.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// The shorter of the two times is compared with the limit, and what is missing is the time until
// the next look: 10 and 4 against 30 give 30 - 4 = 26. Reaching the limit exactly closes.
TEST(IdleClose, VerdictTakesTheShorterTimeAgainstTheLimit)
{
    using IdleClose::Verdict;
    struct Case {
        double a, b, limit;
        Verdict verdict;
    };
    // A negative time counts as 0, so the full 30 remain. NaN is not symmetric: as the first time
    // it also counts as 0, as the second it is passed over and 30 - 5 = 25 remain. A limit that is
    // zero, negative or NaN closes whatever the times are, and an infinite one never runs out.
    const std::vector<Case> cases{
        {10, 4, 30, Verdict::lookAgain(26)},
        {4, 10, 30, Verdict::lookAgain(26)},
        {40, 35, 30, Verdict::close()},
        {30, 30, 30, Verdict::close()},
        {29.5, 31, 30, Verdict::lookAgain(0.5)},
        {-1, 5, 30, Verdict::lookAgain(30)},
        {5, -1, 30, Verdict::lookAgain(30)},
        {nan, 5, 30, Verdict::lookAgain(30)},
        {5, nan, 30, Verdict::lookAgain(25)},
        {0, 0, 0, Verdict::close()},
        {10, 4, 0, Verdict::close()},
        {-3, -3, 0, Verdict::close()},
        {nan, nan, 0, Verdict::close()},
        {10, 4, nan, Verdict::close()},
        {-1, -1, nan, Verdict::close()},
        {0, 0, -5, Verdict::close()},
        {100, 200, inf, Verdict::lookAgain(inf)},
    };
    for (const auto& c : cases) {
        const auto v = IdleClose::verdict(c.a, c.b, c.limit);
        EXPECT_EQ(v, c.verdict) << c.a << ", " << c.b << " limit " << c.limit << " -> "
                                << (v.kind == Verdict::Kind::close ? std::string("close") : std::to_string(v.after));
    }
    // Equality ignores the seconds of close and compares those of lookAgain.
    EXPECT_EQ(Verdict::close(), (Verdict{Verdict::Kind::close, 7}));
    EXPECT_NE(Verdict::lookAgain(1), Verdict::lookAgain(2));
    // The kinds alone make these two differ, even with no seconds to wait.
    EXPECT_NE(Verdict::lookAgain(0), Verdict::close());
}

// The cap only ever shortens: 120 becomes 30, 10 stays 10, and having no limit becomes 30. With
// the flag off the limit passes through, including none at all.
TEST(IdleClose, LowPowerCapsTheLimitAtThirtySeconds)
{
    struct Case {
        std::optional<double> limit;
        bool when;
        std::optional<double> result;
    };
    const std::vector<Case> cases{
        {std::nullopt, true, 30}, {120, true, 30}, {30, true, 30}, {10, true, 10}, {0, true, 0},
        {120, false, 120}, {std::nullopt, false, std::nullopt}, {10, false, 10}, {inf, true, 30},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IdleClose::capped(c.limit, c.when), c.result)
            << (c.limit ? std::to_string(*c.limit) : std::string("none")) << " " << c.when;
    EXPECT_EQ(IdleClose::cap, 30);
}

// A login item whose answers are scripted; register and unregister results are taken in turn.
class ScriptedLoginItem final : public LoginItemService {
public:
    std::vector<bool> registeredAnswers;  // isRegistered, in turn; the last repeats
    // Taken in turn without repeating: one call more than scripted throws, so an unexpected
    // register can't go unnoticed.
    std::vector<bool> registerResults;
    bool unregisterResult = true;
    std::vector<std::string> calls;

    bool isRegistered() override
    {
        calls.push_back("isRegistered");
        // Stays on the last answer once the list is used up. At least one answer is needed, as
        // at() throws on an empty list.
        const bool answer = registeredAnswers.at(std::min(registeredReads, registeredAnswers.size() - 1));
        ++registeredReads;
        return answer;
    }
    // The underscore is needed because register is a reserved word in C++.
    bool register_() override
    {
        calls.push_back("register");
        const bool ok = registerResults.at(registers++);
        return ok;
    }
    bool unregister() override
    {
        calls.push_back("unregister");
        return unregisterResult;
    }

private:
    std::size_t registeredReads = 0;
    std::size_t registers = 0;
};

// Paths are compared as plain text, so even a trailing slash counts as a move.
TEST(LoginItemFollow, MovedWhenNothingIsRecordedOrThePathDiffers)
{
    EXPECT_TRUE(LoginItemFollow::moved(std::nullopt, "/Applications/Corvane.app"));
    EXPECT_TRUE(LoginItemFollow::moved("/Users/a/Downloads/Corvane.app", "/Applications/Corvane.app"));
    EXPECT_FALSE(LoginItemFollow::moved("/Applications/Corvane.app", "/Applications/Corvane.app"));
    EXPECT_TRUE(LoginItemFollow::moved("/Applications/Corvane.app/", "/Applications/Corvane.app"));
}

// The result is the path to record, or nothing if the move was not followed. An item that isn't
// registered needs no work, so the path is returned at once. Otherwise it is unregistered and
// registered again with one retry, and the item's own answer at the end decides, not the result of
// register.
TEST(LoginItemFollow, FollowsTheMoveByRegisteringAgain)
{
    const std::string path = "/Applications/Corvane.app";
    struct Case {
        const char* name;
        std::vector<bool> registered;
        std::vector<bool> registerResults;
        bool unregisterResult;
        std::optional<std::string> result;
        std::vector<std::string> calls;
    };
    // The calls column matters as much as the result. After a failed unregister there must be no
    // register and no last question, while two failed registers still lead to that question and
    // succeed if the item says yes.
    const std::vector<Case> cases{
        {"not registered: left alone", {false}, {}, true, path, {"isRegistered"}},
        {"registered again", {true}, {true}, true, path, {"isRegistered", "unregister", "register", "isRegistered"}},
        {"first register fails, second succeeds", {true}, {false, true}, true, path,
         {"isRegistered", "unregister", "register", "register", "isRegistered"}},
        {"both registers fail", {true, false}, {false, false}, true, std::nullopt,
         {"isRegistered", "unregister", "register", "register", "isRegistered"}},
        {"second register's failure is swallowed and the item decides", {true}, {false, false}, true, path,
         {"isRegistered", "unregister", "register", "register", "isRegistered"}},
        {"unregister fails: nothing registered again", {true}, {}, false, std::nullopt, {"isRegistered", "unregister"}},
        {"registered but the item says no afterwards", {true, false}, {true}, true, std::nullopt,
         {"isRegistered", "unregister", "register", "isRegistered"}},
    };
    for (const auto& c : cases) {
        // A fresh item for each row, since its position in the scripted answers and its recorded
        // calls carry over between uses.
        ScriptedLoginItem item;
        item.registeredAnswers = c.registered;
        item.registerResults = c.registerResults;
        item.unregisterResult = c.unregisterResult;
        EXPECT_EQ(LoginItemFollow::follow(path, item), c.result) << c.name;
        EXPECT_EQ(item.calls, c.calls) << c.name;
    }
}

// The test is a case-sensitive prefix match on "/Applications/" and on the home folder's
// "/Applications/". The closing slash keeps out "/ApplicationsX" and the bare folder itself, and
// the slash after the home keeps "/Users/ab" from matching "/Users/a".
TEST(OnlyCopy, InstalledMeansUnderAnApplicationsFolderByPrefix)
{
    struct Case {
        const char* path;
        const char* home;
        bool installed;
    };
    // One trailing slash is removed from the home before joining. From "/Users/a//" one is left
    // over, so the prefix gets a double slash and matches nothing.
    const std::vector<Case> cases{
        {"/Applications/Corvane.app", "/Users/a", true},
        {"/Applications/Utilities/Corvane.app", "/Users/a", true},
        {"/Users/a/Applications/Corvane.app", "/Users/a", true},
        {"/Users/a/Applications/Corvane.app", "/Users/a/", true},
        {"/Users/a/Applications/Corvane.app", "/Users/a//", false},  // only one slash is taken off
        {"/Users/Shared/Applications/Corvane.app", "/Users/a", false},
        {"/Users/Shared/Applications/Corvane.app", "/Users/Shared", true},
        {"/Users/a/Downloads/Corvane.app", "/Users/a", false},
        {"/applications/Corvane.app", "/Users/a", false},
        {"/Applications", "/Users/a", false},
        {"/ApplicationsX/Corvane.app", "/Users/a", false},
        {"/Users/ab/Applications/Corvane.app", "/Users/a", false},
        {"/Applications/Corvane.app", "/", true},
        {"/Volumes/X/Applications/Corvane.app", "/Users/a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OnlyCopy::isInstalled(c.path, c.home), c.installed) << c.path << " home " << c.home;
}

// With no other copy running the answer is alone, wherever the app lies. Otherwise a copy outside
// the Applications folders quits, and an installed one replaces the others only if none of them is
// installed too.
TEST(OnlyCopy, TheInstalledCopyReplacesTheOthers)
{
    using OnlyCopy::Verdict;
    const std::string installed = "/Applications/Corvane.app";
    const std::string downloads = "/Users/a/Downloads/Corvane.app";
    const std::string homeInstalled = "/Users/a/Applications/Corvane.app";
    struct Case {
        const char* name;
        std::string own;
        std::vector<std::string> others;
        Verdict verdict;
    };
    const std::vector<Case> cases{
        {"alone installed", installed, {}, Verdict::alone},
        {"alone anywhere", downloads, {}, Verdict::alone},
        {"not installed quits", downloads, {installed}, Verdict::quit},
        {"not installed quits even against another stray", downloads, {"/tmp/Corvane.app"}, Verdict::quit},
        {"installed against strays replaces", installed, {downloads, "/tmp/Corvane.app"}, Verdict::replaceOthers},
        {"installed against another installed quits", installed, {downloads, homeInstalled}, Verdict::quit},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OnlyCopy::verdict(c.own, c.others, "/Users/a"), c.verdict) << c.name;
        // The home folder may come with or without its slash, and the verdict must not depend on
        // it.
        EXPECT_EQ(OnlyCopy::verdict(c.own, c.others, "/Users/a/"), c.verdict) << c.name << " (trailing slash)";
    }
}

TEST(QuitAsked, OnlyAQuitEventThatIsNotExcluded)
{
    // Apple event codes hold four ASCII letters, one per byte with the first one highest, so
    // 0x71756974 spells quit.
    const std::uint32_t aevt = 0x61657674, quit = 0x71756974, oapp = 0x6f617070;
    EXPECT_EQ(QuitAsked::eventClass, aevt);
    EXPECT_EQ(QuitAsked::eventID, quit);
    struct Case {
        std::optional<std::uint32_t> cls, id;
        bool excluded, result;
    };
    // Class and ID must both be present and each match in its own place. The row with the two
    // swapped guards against comparing them the wrong way round.
    const std::vector<Case> cases{
        {aevt, quit, false, true},   {aevt, quit, true, false},         {aevt, oapp, false, false},
        {std::nullopt, quit, false, false}, {aevt, std::nullopt, false, false}, {quit, aevt, false, false},
        {std::nullopt, std::nullopt, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuitAsked::test(c.cls, c.id, c.excluded), c.result)
            << (c.cls ? *c.cls : 0) << " " << (c.id ? *c.id : 0) << " " << c.excluded;
}

TEST(WelcomeDue, EitherReasonStopsTheWelcome)
{
    EXPECT_TRUE(WelcomeDue::isDue(false, false));
    EXPECT_FALSE(WelcomeDue::isDue(true, false));
    EXPECT_FALSE(WelcomeDue::isDue(false, true));
    EXPECT_FALSE(WelcomeDue::isDue(true, true));
}

TEST(WelcomeHold, TestsOfTheThreeCases)
{
    const auto up = WelcomeHold::up(42);
    // A hold that is leaving keeps the process it was up for and the time at which it ends.
    const auto leaving = WelcomeHold::leaving(42, 100);
    const auto none = WelcomeHold::none();
    EXPECT_TRUE(up.isUp());
    EXPECT_FALSE(up.isNotUp());
    EXPECT_TRUE(up.isUp(42));
    EXPECT_FALSE(up.isUp(7));
    EXPECT_FALSE(leaving.isUp());
    EXPECT_TRUE(leaving.isNotUp());
    // The process matches, but a welcome that is leaving no longer counts as up for it.
    EXPECT_FALSE(leaving.isUp(42));
    EXPECT_FALSE(none.isUp());
    EXPECT_TRUE(none.isNotUp());

    EXPECT_TRUE(up.holds(1e12));
    // The end is exclusive: 99.999 still holds and 100 does not. A NaN time is not before the end,
    // so it doesn't hold either.
    EXPECT_TRUE(leaving.holds(99.999));
    EXPECT_FALSE(leaving.holds(100));
    EXPECT_FALSE(leaving.holds(nan));
    EXPECT_FALSE(none.holds(0));

    // Equality looks only at what the kind uses: the process for up, the end as well for leaving,
    // and neither for none, where the leftover 9s are ignored.
    EXPECT_EQ(WelcomeHold::up(1), WelcomeHold::up(1));
    EXPECT_NE(WelcomeHold::up(1), WelcomeHold::up(2));
    EXPECT_NE(WelcomeHold::leaving(1, 5), WelcomeHold::leaving(1, 6));
    EXPECT_NE(WelcomeHold::up(1), WelcomeHold::leaving(1, 0));
    EXPECT_EQ(WelcomeHold::none(), (WelcomeHold{WelcomeHold::Kind::none, 9, 9}));
}

// The grace of 3 s is added to the time of the call, so leaving at 10 ends at 13. An existing end
// is never moved, otherwise repeated calls could keep the hold alive without limit.
TEST(WelcomeHold, LeavingStartsTheGrace)
{
    struct Case {
        const char* name;
        WelcomeHold from;
        bool withProcess;
        WelcomeHold to;
    };
    // The two forms of leave serve different states. Without a process it acts on a welcome that
    // is up and uses the process stored there; with one it acts only when there is no hold yet.
    const std::vector<Case> cases{
        {"up leaves with its own process", WelcomeHold::up(42), false, WelcomeHold::leaving(42, 13)},
        {"up ignores a given process", WelcomeHold::up(42), true, WelcomeHold::up(42)},
        {"none leaves with the given process", WelcomeHold::none(), true, WelcomeHold::leaving(7, 13)},
        {"none ignores leave without a process", WelcomeHold::none(), false, WelcomeHold::none()},
        {"leaving is not renewed", WelcomeHold::leaving(42, 50), true, WelcomeHold::leaving(42, 50)},
        {"leaving is not renewed without a process", WelcomeHold::leaving(42, 50), false, WelcomeHold::leaving(42, 50)},
    };
    for (const auto& c : cases) {
        WelcomeHold hold = c.from;
        if (c.withProcess)
            hold.leave(7, 10);
        else
            hold.leave(10);
        EXPECT_EQ(hold, c.to) << c.name;
    }
    EXPECT_EQ(WelcomeHold::grace, 3.0);
}

// Asking for a verdict can change the hold, so each row checks both. A leaving hold survives only
// while its time runs and its own process is in front. If something else is in front, or nothing,
// it is given up along with the advice to take the keyboard, and at or after its end it is given
// up and closes.
TEST(WelcomeHold, VerdictsAndTheirTransitions)
{
    using V = WelcomeHold::Verdict;
    struct Case {
        const char* name;
        WelcomeHold from;
        std::optional<std::int32_t> front;
        double now;
        V verdict;
        WelcomeHold to;
    };
    const auto leaving = WelcomeHold::leaving(42, 100);
    // An up hold ignores both the front process and the time, which the 1e9 shows. For a leaving
    // hold the time is tested first: at 100 it closes even with its own process 42 in front. NaN
    // fails the test for being before the end, so it closes as well.
    const std::vector<Case> cases{
        {"up stays whatever is in front", WelcomeHold::up(42), 7, 1e9, V::stay, WelcomeHold::up(42)},
        {"up stays with nothing in front", WelcomeHold::up(42), std::nullopt, 0, V::stay, WelcomeHold::up(42)},
        {"none closes", WelcomeHold::none(), 42, 0, V::close, WelcomeHold::none()},
        {"leaving with the welcome in front stays", leaving, 42, 99, V::stay, leaving},
        {"leaving with another app in front takes the keyboard", leaving, 7, 99, V::stayAndTakeKeyboard,
         WelcomeHold::none()},
        {"leaving with nothing in front takes the keyboard", leaving, std::nullopt, 99, V::stayAndTakeKeyboard,
         WelcomeHold::none()},
        {"leaving at its end closes", leaving, 42, 100, V::close, WelcomeHold::none()},
        {"leaving after its end closes", leaving, 7, 250, V::close, WelcomeHold::none()},
        {"leaving at an incomparable time closes", leaving, 42, nan, V::close, WelcomeHold::none()},
    };
    for (const auto& c : cases) {
        // Works on a copy, because the cases are const and verdict changes the hold it is called
        // on.
        WelcomeHold hold = c.from;
        EXPECT_EQ(hold.verdict(c.front, c.now), c.verdict) << c.name;
        EXPECT_EQ(hold, c.to) << c.name;
    }
}

} // namespace
} // namespace corvane
