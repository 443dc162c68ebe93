// The modifier-click rules: the action table, the hide decision and their text forms.

#include "Launch/ModifiedClick.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane {
namespace {

using namespace ModifiedClick;
using A = Action;

// Kept as integers so that the cases can join them with | before building Keys.
constexpr int cmd = Keys::command, opt = Keys::option, ctrl = Keys::control, shift = Keys::shift;

// An empty optional means that the combination does nothing at all, which differs from opening.
struct ActionCase {
    const char* name;
    int keys;
    // app by click, app by key, folder by click, folder by key
    std::optional<Action> appClick, appKey, folderClick, folderKey;
};

// Control is decided first: a click gives the menu whatever else is held, and a key press gives
// nothing. For an application, command reveals, option hides the front one and both together hide
// the others. A folder has no such variants: it opens, except that command with a key press does
// nothing. Shift changes no result.
TEST(ModifiedClick, ActionsFollowTheKeysHeldTheKindAndTheWay)
{
    const std::vector<ActionCase> cases{
        {"no keys", 0, A::open, A::open, A::open, A::open},
        {"shift alone", shift, A::open, A::open, A::open, A::open},
        {"control", ctrl, A::menu, std::nullopt, A::menu, std::nullopt},
        {"control with command", ctrl | cmd, A::menu, std::nullopt, A::menu, std::nullopt},
        {"control with everything", ctrl | cmd | opt | shift, A::menu, std::nullopt, A::menu, std::nullopt},
        {"command", cmd, A::reveal, A::reveal, A::open, std::nullopt},
        {"command with shift", cmd | shift, A::reveal, A::reveal, A::open, std::nullopt},
        {"option", opt, A::openHidingFront, A::openHidingFront, A::open, A::open},
        {"option with shift", opt | shift, A::openHidingFront, A::openHidingFront, A::open, A::open},
        {"command and option", cmd | opt, A::openHidingOthers, A::openHidingOthers, A::open, std::nullopt},
        {"command, option and shift", cmd | opt | shift, A::openHidingOthers, A::openHidingOthers, A::open, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Keys keys(c.keys);
        EXPECT_EQ(action(keys, Kind::app, Way::click), c.appClick);
        EXPECT_EQ(action(keys, Kind::app, Way::key), c.appKey);
        EXPECT_EQ(action(keys, Kind::folder, Way::click), c.folderClick);
        EXPECT_EQ(action(keys, Kind::folder, Way::key), c.folderKey);
    }
}

// The word is the decision's text form. It is checked beside the value because it also tells apart
// two decisions of the same kind.
struct HideCase {
    const char* name;
    Action action;
    std::optional<std::string> clicked;
    std::optional<Front> front;
    Hide expected;
    const char* word;
};

// Only the two hiding actions lead to a hide; open, reveal and menu give none even with another
// application in front.
TEST(ModifiedClick, HidingFollowsTheActionAndTheFrontApplication)
{
    // The launcher's process number is passed in, so a made-up one will do. A front application
    // with this number counts as no target, and the launcher never chooses to hide itself.
    constexpr std::int32_t own = 500;
    const Front mail{42, "com.apple.mail"};
    // The clicked application counts as the front one only if both identifiers are present and
    // exactly equal. So com.apple.Mail against com.apple.mail is another application and process
    // 42 is hidden as the front one. The word is front-read when a process is known and front when
    // it is not.
    const std::vector<HideCase> cases{
        {"hide front, nothing in front", A::openHidingFront, "com.apple.mail", std::nullopt, Hide::front(std::nullopt), "front"},
        {"hide front, the launcher in front", A::openHidingFront, "com.apple.mail", Front{own, "gg.velk.corvane"},
         Hide::front(std::nullopt), "front"},
        {"hide front, the clicked app in front", A::openHidingFront, "com.apple.mail", mail, Hide::clickedItself(42),
         "clicked-itself"},
        {"hide front, identifiers differ in case", A::openHidingFront, "com.apple.Mail", mail, Hide::front(42), "front-read"},
        {"hide front, another app in front", A::openHidingFront, "com.apple.notes", mail, Hide::front(42), "front-read"},
        {"hide front, front without identifier", A::openHidingFront, "com.apple.mail", Front{42, std::nullopt},
         Hide::front(42), "front-read"},
        {"hide front, clicked without identifier", A::openHidingFront, std::nullopt, mail, Hide::front(42), "front-read"},
        {"hide others", A::openHidingOthers, "com.apple.mail", mail, Hide::others(), "others"},
        {"open", A::open, "com.apple.mail", mail, Hide::none(), "none"},
        {"reveal", A::reveal, "com.apple.mail", mail, Hide::none(), "none"},
        {"menu", A::menu, std::nullopt, std::nullopt, Hide::none(), "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Hide got = hide(c.action, c.clicked, c.front, own);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(got.word(), c.word);
    }
}

TEST(ModifiedClick, KeysComeFromTheEventFlagsAndReadAsWordsInAFixedOrder)
{
    // Command, option, control and shift, with caps lock, numeric pad and function mixed in.
    const Keys all = Keys::fromModifierFlags(0x100000 | 0x80000 | 0x40000 | 0x20000 | 0x10000 | 0x200000 | 0x800000);
    // Exact equality shows that the caps lock, numeric pad and function bits were dropped and not
    // carried along.
    EXPECT_EQ(all, Keys(cmd | opt | ctrl | shift));
    EXPECT_EQ(all.words(), "ctrl+opt+shift+cmd");
    // The order of the words is fixed and does not follow the order in which the keys were joined:
    // command | option still reads opt+cmd.
    EXPECT_EQ(Keys(cmd | opt).words(), "opt+cmd");
    EXPECT_EQ(Keys().words(), "");
    EXPECT_EQ(Keys::fromModifierFlags(0x10000 | 0x800000), Keys());
    EXPECT_EQ(Keys::fromModifierFlags(0x40000).words(), "ctrl");
    // Only command and option pass the mask, so shift with control leaves nothing.
    EXPECT_EQ(all.dockMask(), Keys(cmd | opt));
    EXPECT_EQ(Keys(shift | ctrl).dockMask(), Keys());
}

TEST(ModifiedClick, ActionsTravelAsTheirOwnTextsOnly)
{
    // The list is written by hand, so a new action has to be added here to be covered.
    for (Action a : {A::open, A::reveal, A::openHidingFront, A::openHidingOthers, A::menu})
        EXPECT_EQ(actionFromRawValue(rawValue(a)), a);
    // Spelled out because the round trip above would still pass if both directions changed their
    // text together.
    EXPECT_EQ(rawValue(A::openHidingFront), "open-hide-front");
    EXPECT_EQ(rawValue(A::openHidingOthers), "open-hide-others");
    // The enumerator's name is not its text, and the next line shows that case matters too.
    // Unknown text gives no action instead of falling back to open.
    EXPECT_EQ(actionFromRawValue("openHidingFront"), std::nullopt);
    EXPECT_EQ(actionFromRawValue("Open"), std::nullopt);
    EXPECT_EQ(actionFromRawValue(""), std::nullopt);
}

} // namespace
} // namespace corvane
