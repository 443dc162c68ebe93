// The acknowledgements window: the text it shows from the bundle (or the fallback sentence),
// copying it by keyboard, where it is presented and how it closes.

#include "WelcomeFixture.h"

#include "Welcome/AcknowledgementsWindow.h"

#include "AppKit/Pasteboard.h"
#include "AppKit/ScrollView.h"
#include "AppKit/TextView.h"
#include "Foundation/Bundle.h"
#include "Settings/SpaceArrival.h"
#include "support/HostileFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

using corvane::AcknowledgementsWindow;

// Builds bundles on disk in a temporary folder. Within one test they all share the same path, so a
// later call of bundleWith replaces the file of an earlier one.
class Acknowledgements : public welcometest::WelcomeTest {
protected:
    // A bundle whose Resources hold the file with these bytes; none: no file at all.
    std::shared_ptr<ns::Bundle> bundleWith(std::optional<std::string> bytes) {
        const std::string resources = folder.path() + "/Corvane Settings.app/Contents/Resources";
        std::filesystem::create_directories(resources);
        // Clears the file of an earlier case, without which "no file" would find the one written
        // before it. Removing a file that does not exist is no error.
        std::filesystem::remove(resources + "/Acknowledgments.txt");
        // The temporary stream closes the file at the end of the statement, before the bundle is
        // made.
        if (bytes) std::ofstream(resources + "/Acknowledgments.txt", std::ios::binary) << *bytes;
        return ns::Bundle::make(ns::URL::fileURL(folder.path() + "/Corvane Settings.app/"));
    }
    // Hands the key straight to the window and checks whether it claims it; the key and flags are
    // printed on failure.
    void key(AcknowledgementsWindow& w, std::string k, std::uint64_t flags, bool expectHandled) {
        EXPECT_EQ(w.performKeyEquivalent(*ns::Event::key(ns::EventType::keyDown, k, 0, nullptr, flags)), expectHandled) << k << " " << flags;
    }

    corvane::test::TempDir folder;
    const std::string text = "Inter\nCopyright 2016 The Inter Project Authors.\n\nDejaVu fonts \xC2\xA9 Bitstream.\n";
};

TEST_F(Acknowledgements, ShowsTheBundlesFileOrTheFallbackSentence) {
    struct Case {
        const char* name;
        std::optional<std::string> bytes;
        std::string shown;
    };
    // The bytes of the third case cannot be UTF-8: \xE9 would need continuation bytes where a
    // space follows, and \xFF and \xFE never occur in it. An empty file is valid text and is shown
    // as empty, not replaced by the fallback.
    const std::vector<Case> cases{
        {"the file", text, text},
        {"no file", std::nullopt, AcknowledgementsWindow::fallback},
        {"not UTF-8", std::string("caf\xE9 \xFF\xFE"), AcknowledgementsWindow::fallback},
        {"an empty file", std::string(), std::string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = AcknowledgementsWindow::make(bundleWith(c.bytes));
        EXPECT_EQ(w->textView()->string(), c.shown);
    }
    // Without a bundle there is nowhere to look for the file, and the window is still made.
    EXPECT_EQ(AcknowledgementsWindow::make(nullptr)->textView()->string(), AcknowledgementsWindow::fallback);
}

// A folder in the file's place used to abort the application, /dev/zero or a huge file to be
// read without end: each gives the fallback sentence at once, as does a real file of text just
// over the limit.
TEST_F(Acknowledgements, WhatIsNoRegularFileOfSensibleSizeGivesTheFallbackWithoutBlocking) {
    const std::string resources = folder.path() + "/Corvane Settings.app/Contents/Resources";
    const std::string file = resources + "/Acknowledgments.txt";
    // Creates the Resources folder but leaves the file's path free for each case to fill.
    auto bundle = bundleWith(std::nullopt);
    auto hostile = corvane::test::hostileFiles();
    // Like the other entries, this one reports whether it could put its file in place. The size
    // check catches a short write, which could otherwise fall under the limit.
    hostile.push_back({"text just over the limit", [](const std::string& p) {
                           std::ofstream(p, std::ios::binary) << std::string(AcknowledgementsWindow::largestFile + 1, 'a');
                           return std::filesystem::file_size(p) == AcknowledgementsWindow::largestFile + 1;
                       }});
    for (const auto& h : hostile) {
        if (std::string(h.name) == "empty file") continue;  // an empty text, shown as such above
        SCOPED_TRACE(h.name);
        // remove_all and not remove, since the case before may have left a folder here.
        std::filesystem::remove_all(file);
        ASSERT_TRUE(h.make(file));
        // The result travels as an exit code, 0 when the text equals the fallback. The run is
        // bounded so that a read that never ends fails this case and does not hang the tests.
        const auto run = corvane::test::runBounded(
            [&] { return AcknowledgementsWindow::text(bundle) == AcknowledgementsWindow::fallback ? 0 : 1; });
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
        // The bound is 64 MB, far above the 1 MB cap, so it catches a file read whole before its
        // size is checked.
        EXPECT_LT(run.peakKilobytes, 64 * 1024);
    }
    // Once more with a folder in the file's place, this time through the window itself and not
    // just the text function.
    std::filesystem::remove_all(file);
    ASSERT_EQ(::mkdir(file.c_str(), 0700), 0);
    EXPECT_EQ(AcknowledgementsWindow::make(bundle)->textView()->string(), AcknowledgementsWindow::fallback);
}

TEST_F(Acknowledgements, IsAReadOnlyMonospacedTextInAResizableWindow) {
    auto w = AcknowledgementsWindow::make(bundleWith(text));
    EXPECT_EQ(w->title(), "Acknowledgements");
    EXPECT_EQ(w->styleMask(), 11u);
    // Frames are converted to content rectangles first, so the expected sizes leave out the title
    // bar; the minimum size below is treated the same way.
    EXPECT_EQ(w->contentRectForFrameRect(w->frame()).size, cg::Size(780, 640));
    EXPECT_EQ(w->collectionBehavior(), 0x1100u);
    EXPECT_FALSE(w->isReleasedWhenClosed());
    EXPECT_EQ(w->contentRectForFrameRect(cg::Rect({0, 0}, w->minSize())).size, cg::Size(480, 320));
    EXPECT_EQ(w->contentView(), w->scrollView());
    EXPECT_EQ(w->scrollView()->documentView(), w->textView());
    EXPECT_FALSE(w->textView()->isEditable());
    EXPECT_TRUE(w->textView()->isSelectable());
    EXPECT_FALSE(w->textView()->isRichText());
    EXPECT_EQ(w->textView()->textContainerInset(), cg::Size(24, 24));
    EXPECT_EQ(w->initialFirstResponder(), w->textView());
    EXPECT_DOUBLE_EQ(w->arrival()->time, 1);

    // 200 lines must come out taller than 1280 points, twice the content height, which shows that
    // the text view grows with its text and the scroll view has something to scroll.
    std::string tall;
    for (int i = 0; i < 200; ++i) tall += "Line " + std::to_string(i) + "\n";
    auto scrolling = AcknowledgementsWindow::make(bundleWith(tall));
    EXPECT_GT(scrolling->textView()->frame().size.height, 640 * 2);
}

TEST_F(Acknowledgements, CommandAThenCommandCCopiesTheWholeText) {
    auto w = AcknowledgementsWindow::make(bundleWith(text));
    w->present(nullptr);
    // Empties the pasteboard so that the text found at the end can only come from this window's
    // copy.
    ns::Pasteboard::general()->clearContents();
    key(*w, "a", ns::modifierflag::command, true);
    // With Shift added the key is not claimed, and the pasteboard must still be empty afterwards.
    key(*w, "C", ns::modifierflag::command | ns::modifierflag::shift, false);
    EXPECT_EQ(ns::Pasteboard::general()->string(ns::pasteboardtype::string), std::nullopt);
    // Copies the selection that Command-A made above, so the order of the two keys matters.
    key(*w, "c", ns::modifierflag::command, true);
    EXPECT_EQ(ns::Pasteboard::general()->string(ns::pasteboardtype::string), text);
    // The window does not claim Command-W itself, and stays open.
    key(*w, "w", ns::modifierflag::command, false);
    EXPECT_FALSE(w->isClosed());
}

TEST_F(Acknowledgements, IsCentredOnTheVisibleFrameOnlyWhileNotShown) {
    auto w = AcknowledgementsWindow::make(bundleWith(text));
    w->present(nullptr);
    const cg::Rect area = ns::Screen::main()->visibleFrame();
    // The origin is the centre of the visible frame less half the window's size, rounded to whole
    // points.
    EXPECT_EQ(w->frame().origin, cg::Point(std::round(area.midX() - w->frame().size.width * 0.5),
                                          std::round(area.midY() - w->frame().size.height * 0.5)));
    EXPECT_TRUE(w->isKeyWindow());
    EXPECT_TRUE(w->collectionBehavior() & corvane::SpaceArrival::moveToActiveSpace);

    // Presenting a window that is already up must leave it where the user moved it.
    w->setFrameOrigin({40, 60});
    w->present(nullptr);
    EXPECT_EQ(w->frame().origin, cg::Point(40, 60));

    // Once closed, it counts as not shown, so the next present places it afresh and the moved
    // origin is lost.
    w->close();
    w->present(nullptr);
    EXPECT_NE(w->frame().origin, cg::Point(40, 60));
}

TEST_F(Acknowledgements, ClosingRunsOnCloseOnceAndEscapeLeavesItOpen) {
    auto w = AcknowledgementsWindow::make(bundleWith(text));
    int closes = 0;
    w->onClose = [&] { ++closes; };
    w->present(nullptr);
    // Escape, as its character and its key code 53.
    type("\x1b", 0, 53);
    EXPECT_FALSE(w->isClosed());
    // No target is given, so the action has to find the window through the responder chain.
    ns::Application::shared()->sendAction("performClose:", nullptr, nullptr);
    EXPECT_TRUE(w->isClosed());
    // Closing a closed window must not run onClose again; the count stays at 1.
    w->close();
    EXPECT_EQ(closes, 1);
}

TEST_F(Acknowledgements, PictureOfTheWindow) {
    auto w = AcknowledgementsWindow::make(bundleWith(text + "\nThe MIT License\n\nPermission is hereby granted, free of charge, to any person obtaining a copy\n"
                                                           "of this software and associated documentation files, to deal in the Software\n"
                                                           "without restriction.\n"));
    w->present(nullptr);
    // Only the writing of the picture is checked; its content is not compared with anything.
    ASSERT_TRUE(w->writeSnapshotPNG(welcometest::picturePath("acknowledgements-window.png")));
}

} // namespace
