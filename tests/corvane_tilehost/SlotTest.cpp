// Slots and the application side in process, on the test clock: the extra-mode wait for a
// late content view, configure's appearance and icon-appearance refresh, the host's defaults
// and its mode's names. The plug-ins are the real test bundles, loaded into this process.

#include "corvane_tilehost/Extras.h"
#include "corvane_tilehost/HostApp.h"
#include "corvane_tilehost/Mode.h"
#include "corvane_tilehost/Output.h"
#include "corvane_tilehost/PlugIn.h"
#include "corvane_tilehost/Slot.h"

#include "AppKit/Appearance.h"
#include "AppKit/Application.h"
#include "AppKit/DockTile.h"
#include "AppKit/Window.h"
#include "AppKit/Workspace.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/UserDefaults.h"
#include "ObjC/ObjC.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace corvane;

namespace {

// CORVANE_BINARY_DIR has to be a string literal: it is joined to "/plugins/" by literal
// concatenation. "LateTile" gives the binary directory followed by
// /plugins/LateTile.docktileplugin.
std::string plugIn(const std::string& name) { return CORVANE_BINARY_DIR "/plugins/" + name + ".docktileplugin"; }

// Runs slots and the shared Extras without a host process or a pipe: what they send through Output
// lands in sent, and the tests compare kinds, slots and texts there. Extras and the sink are
// process-wide, so both are put back around each test.
class SlotTest : public ::testing::Test {
protected:
    // Extras is reset before the sink goes in, so nothing that the reset might send can show up in
    // sent.
    void SetUp() override {
        Extras::resetSharedForTesting();
        Output::setSink([this](const Wire::Message& m, std::span<const std::uint8_t> p) {
            // The payload is copied into a string because the span does not own its bytes, and the
            // record is read long after this call.
            sent.push_back({m, std::string(p.begin(), p.end())});
            return true;
        });
    }
    // The sink goes first because it captures this fixture, which is about to be destroyed; a
    // message sent during the reset must not reach it. The environment variable is cleared as
    // well, since it would otherwise carry over into later tests in the same process.
    void TearDown() override {
        Output::setSink({});
        Extras::resetSharedForTesting();
        ::unsetenv("CORVANE_TILE_LATE_SECONDS");
    }
    // Gives the plug-in's principal object, or null after recording a test failure with the
    // loader's text. EXPECT is used since ASSERT cannot return from a function with a result. The
    // std::get for the string is evaluated only when the check fails, so it does not throw after a
    // successful load.
    std::shared_ptr<objc::Object> principal(const std::string& name) {
        auto loaded = loadPlugIn(plugIn(name));
        EXPECT_TRUE(std::holds_alternative<std::shared_ptr<objc::Object>>(loaded)) << std::get<std::string>(loaded);
        return std::holds_alternative<std::shared_ptr<objc::Object>>(loaded) ? std::get<0>(loaded) : nullptr;
    }
    // Hands a configure command straight to the handler, without encoding or the read loop. The
    // relief delay of 0 lets the relief come within the same run of the main loop, with no clock
    // advance.
    void configure(std::uint32_t generation, std::uint32_t flags) {
        Wire::Received h;
        h.command = 1;
        h.generation = generation;
        h.flags = flags;
        h.scale = 1;
        h.reliefDelay = 0;
        h.reliefCeiling = 30;
        h.largest = 1;
        Extras::shared()->handle(Wire::Command::configure, h, {});
    }
    // The numbers of the sent messages in sending order. Those met here are 2 for a frame, 3 for a
    // failure, 4 for relief and 7 for loaded.
    std::vector<std::uint32_t> kinds() const {
        std::vector<std::uint32_t> out;
        for (const auto& s : sent) out.push_back(s.first.kind);
        return out;
    }

    std::vector<std::pair<Wire::Message, std::string>> sent;
};

} // namespace

// Brackets the retry from both sides: nothing is sent by 0.4 s, though the view was due at 0.3 s,
// and the loaded message is there by 0.6 s.
TEST_F(SlotTest, AWaitingSlotIsLoadedByItsRetryWhenTheViewComesInTime) {
    // Stands before the slot is made, so that the slot's wait runs on test time and moves only
    // through advance.
    dispatch::TestClock clock;
    ::setenv("CORVANE_TILE_LATE_SECONDS", "0.3", 1);
    auto slot = Slot::make(6, principal("LateTile"), true);
    ASSERT_TRUE(slot);
    // The slot is entered by hand, since the test goes around the load command. The key has to
    // equal the number given to make, as the failure path removes the slot from this table.
    Extras::shared()->slots[6] = slot;
    EXPECT_TRUE(sent.empty());
    clock.advance(0.4);
    EXPECT_TRUE(sent.empty());  // the view is there, but only the retry reports it
    clock.advance(0.2);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first.kind, 7u);
    EXPECT_EQ(sent[0].first.slot, 6u);
    EXPECT_TRUE(slot->isLoaded());
    EXPECT_FALSE(slot->isTornDown());
}

TEST_F(SlotTest, AWaitingSlotFailsOnceWhenTheViewComesTooLate) {
    dispatch::TestClock clock;
    ::setenv("CORVANE_TILE_LATE_SECONDS", "0.6", 1);
    auto slot = Slot::make(6, principal("LateTile"), true);
    ASSERT_TRUE(slot);
    Extras::shared()->slots[6] = slot;
    // One step passes both the retry and the view's arrival at 0.6 s. A single message afterwards
    // shows that the late view neither revives the slot nor causes a second report.
    clock.advance(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first.kind, 3u);
    EXPECT_EQ(sent[0].second, "no content view");
    EXPECT_TRUE(slot->isTornDown());
    // The table has let go of the slot, but the local pointer still holds it, which is why its
    // state can be examined after the failure.
    EXPECT_FALSE(Extras::shared()->slots.contains(6));
}

TEST_F(SlotTest, AnUnloadBeforeTheRetryLeavesTheRetryNothingToDo) {
    dispatch::TestClock clock;
    ::setenv("CORVANE_TILE_LATE_SECONDS", "0.6", 1);
    // No local pointer is kept here, unlike in the tests above, so the test itself does not
    // prolong the slot's life past the unload.
    Extras::shared()->slots[6] = Slot::make(6, principal("LateTile"), true);
    Wire::Received h;
    // Only the slot number is filled in; the command itself is passed to handle as a separate
    // argument.
    h.slot = 6;
    Extras::shared()->handle(Wire::Command::unload, h, {});
    // Three seconds lie far beyond the retry, which the first test places before 0.6 s, so a
    // leftover timer would have fired by now.
    clock.advance(3);
    EXPECT_EQ(kinds(), std::vector<std::uint32_t>{4});  // relief for the unload, nothing else
}

TEST_F(SlotTest, ALoadedSlotInExtraModeThatLosesItsViewIsTornDownWithOneFailure) {
    dispatch::TestClock clock;
    ::setenv("CORVANE_TILE_LATE_SECONDS", "0", 1);
    auto plug = principal("SteadyTile");
    auto slot = Slot::make(2, plug, true);
    ASSERT_TRUE(slot);
    Extras::shared()->slots[2] = slot;
    configure(1, 0);
    dispatch::mainLoop().runUntilIdle();
    // Loaded, then the frame drawn after configure, then relief. This proves the slot was working
    // before its view is taken away, so the failure below is a loss and not a failed load.
    ASSERT_EQ(kinds(), (std::vector<std::uint32_t>{7, 2, 4}));
    // The view goes away from the slot's tile (the newest window's), then a redraw comes.
    const auto windows = ns::Application::shared()->windows();
    // back() on an empty vector is undefined, so the test must stop here if there is no window.
    ASSERT_FALSE(windows.empty());
    windows.back()->dockTile()->setContentView(nullptr);
    configure(1, 0);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_TRUE(slot->isTornDown());
    EXPECT_EQ(sent.back().second, "no content view");
    EXPECT_FALSE(Extras::shared()->slots.contains(2));
}

TEST_F(SlotTest, ConfigureSetsTheAppearanceAndRefreshesIconsOnlyAfterTheFirstFormat) {
    dispatch::TestClock clock;
    const auto workspace = ns::Workspace::shared();
    // The workspace is shared by the whole process, so its count is compared with this starting
    // value and not with zero.
    const int before = workspace->iconAppearanceConfigurationChanges();
    // The first configure applies the appearance at once but leaves the icon refresh undone,
    // although its flag is set.
    configure(1, Wire::flags::darkAppearance | Wire::flags::refreshIconAppearance);
    EXPECT_EQ(ns::Application::shared()->appearance()->name(), ns::appearancename::darkAqua);
    EXPECT_EQ(workspace->iconAppearanceConfigurationChanges(), before);
    // Without the dark flag the appearance goes back to aqua, so it follows the latest configure
    // and does not stick. The refresh flag now counts, exactly once.
    configure(2, Wire::flags::refreshIconAppearance);
    EXPECT_EQ(ns::Application::shared()->appearance()->name(), ns::appearancename::aqua);
    EXPECT_EQ(workspace->iconAppearanceConfigurationChanges(), before + 1);
    EXPECT_TRUE(HostApp::workspaceAnswersRefresh());
}

TEST_F(SlotTest, TheHostRegistersTheClockWithoutItsSecondHand) {
    HostApp::registerDefaults();
    EXPECT_EQ(ns::UserDefaults::standard()->boolForKey("com.apple.clock.docktile.showSecondHand"), false);
}

TEST(TileHostMode, CommandLinesAndDisplayNames) {
    // Two optionals are nested: the outer one is empty for a bad command line, the inner one for a
    // valid line that names no app. The type is spelled out because a bare nullopt would mean the
    // outer one.
    EXPECT_EQ(Mode::parse({}), std::optional<std::optional<std::string>>(std::optional<std::string>{}));
    EXPECT_EQ(Mode::parse({"--extra", "/A/B.app"}), std::optional<std::optional<std::string>>("/A/B.app"));
    // Only the outer optional is tested here, so false means the line was refused. A valid line
    // without an app would still be true.
    EXPECT_FALSE(Mode::parse({"--extra"}));
    EXPECT_FALSE(Mode::parse({"/A"}));
    EXPECT_FALSE(Mode::parse({"--extra", "/A", "/B"}));
    EXPECT_FALSE(Mode::parse({"-extra", "/A"}));
    EXPECT_EQ(Mode::displayName(std::nullopt), "Corvane Extra");
    EXPECT_EQ(Mode::displayName("/Applications/Mail.app/Contents/MacOS/Mail"), "Corvane Extra (Mail)");
    // The name is the last path component with its extension kept, and a trailing slash does not
    // make it empty.
    EXPECT_EQ(Mode::displayName("/Applications/Clock.app/"), "Corvane Extra (Clock.app)");
}

TEST_F(SlotTest, ATornDownSlotGivesItsTileBackAsAPlainDockTile) {
    dispatch::TestClock clock;
    auto slot = Slot::make(3, principal("SteadyTile"), false);
    ASSERT_TRUE(slot);
    Extras::shared()->slots[3] = slot;
    // A load for a number in use is ignored outright: no message, no relief owed.
    Wire::Received load;
    load.slot = 3;
    const std::string path = plugIn("SteadyTile");
    Extras::shared()->handle(Wire::Command::load, load, std::span(reinterpret_cast<const std::uint8_t*>(path.data()), path.size()));
    EXPECT_FALSE(Extras::shared()->reliefOwedSince);
    // Compares pointers: the table must still hold the very same slot, not a new one under the
    // same number.
    EXPECT_EQ(Extras::shared()->slots.at(3), slot);
    // The newest window belongs to the slot just made. The pointer is kept across the teardown, so
    // the class names below show one tile object changing its class, not being replaced by
    // another.
    const auto tile = ns::Application::shared()->windows().back()->dockTile();
    EXPECT_EQ(tile->className(), "SignallingDockTile");
    const int before = tile->displayCount();
    tile->display();  // signals the slot instead of displaying
    EXPECT_EQ(tile->displayCount(), before);
    EXPECT_TRUE(slot->isRenderPending());
    // The render asked for above is still pending, because the main loop has not run since.
    // Tearing down first and running the loop afterwards shows that the pending render is dropped.
    slot->tearDown();
    slot->tearDown();  // a second time does nothing
    EXPECT_EQ(tile->className(), "NSDockTile");
    EXPECT_FALSE(tile->contentView());
    tile->display();
    EXPECT_EQ(tile->displayCount(), before + 1);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(kinds(), std::vector<std::uint32_t>{7});  // loaded; a torn-down slot never renders
}

// A plug-in that let go of its tile leaves nothing behind; one that kept it still finds the
// window behind it, until it lets go too.
TEST_F(SlotTest, AClosedWindowLivesOnlyWhileItsTileIsStillHeld) {
    dispatch::TestClock clock;
    // One principal object serves all the rounds, so what changes between counts is the slots and
    // their windows.
    const auto principalObject = principal("SteadyTile");
    const auto windows = [] { return ns::Application::shared()->windows().size(); };
    // The slot dies with this call and only the tile is returned, so the caller decides by keeping
    // or dropping it whether something still holds the window.
    const auto loadAndUnload = [&] {
        auto slot = Slot::make(5, principalObject, false);
        EXPECT_TRUE(slot);
        auto tile = ns::Application::shared()->windows().back()->dockTile();
        slot->tearDown();
        return tile;
    };
    (void)loadAndUnload();  // whatever earlier slots left unreachable goes with this round
    dispatch::mainLoop().runUntilIdle();
    const std::size_t before = windows();
    // A window left behind in each round would raise the count by 50, which cannot be mistaken for
    // a stray one.
    for (int round = 0; round < 50; ++round)
        (void)loadAndUnload();
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(windows(), before);

    auto kept = loadAndUnload();
    dispatch::mainLoop().runUntilIdle();
    // The one extra window belongs to kept, whose owner must still be found. The next round adds
    // none, so holding one tile does not keep other windows alive.
    EXPECT_EQ(windows(), before + 1);
    EXPECT_TRUE(kept->owner());
    (void)loadAndUnload();  // another round comes and goes meanwhile
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(windows(), before + 1);
    // The count is taken only after one more round and an idle loop, as with the leftovers at the
    // start; it then falls from before + 1 to before.
    kept.reset();
    (void)loadAndUnload();
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(windows(), before);
}
