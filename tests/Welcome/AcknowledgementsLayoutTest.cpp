// Opening the acknowledgements window over large or hostile text: the text is laid out once,
// and each of its characters is shaped only a few times whatever its lines look like (long
// paragraphs, combining marks, tabs), so opening it costs in proportion to the text.

#include "WelcomeFixture.h"

#include "Welcome/AcknowledgementsWindow.h"

#include "AppKit/LayoutManager.h"
#include "AppKit/TextView.h"
#include "CoreText/Typesetter.h"
#include "Dispatch/MainLoop.h"
#include "Foundation/Bundle.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

using corvane::AcknowledgementsWindow;

class AcknowledgementsLayout : public welcometest::WelcomeTest {
protected:
    std::shared_ptr<ns::Bundle> bundleWith(const std::string& bytes) {
        const std::string resources = folder.path() + "/Corvane Settings.app/Contents/Resources";
        std::filesystem::create_directories(resources);
        std::ofstream(resources + "/Acknowledgments.txt", std::ios::binary | std::ios::trunc) << bytes;
        return ns::Bundle::make(ns::URL::fileURL(folder.path() + "/Corvane Settings.app/"));
    }
    corvane::test::TempDir folder;
};

// `piece` repeated to about `size` bytes.
std::string repeated(const std::string& piece, std::size_t size) {
    std::string out;
    while (out.size() < size) out += piece;
    return out;
}

std::size_t utf16Length(const std::string& utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;  // every text here is in the first plane
    return n;
}

TEST_F(AcknowledgementsLayout, OpeningLaysTheTextOutOnceAndShapesEachCharacterAFewTimes) {
    constexpr std::size_t size = 256 << 10;
    const std::string acute = "\xCC\x81";  // a combining acute accent
    struct Case {
        std::string name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"licence lines", repeated("Permission is hereby granted, free of charge, to any person obtaining\n", size)},
        {"one long paragraph", repeated("Permission is hereby granted, free of charge, to any person obtaining ", size)},
        {"tabs in long lines", repeated("name\tversion\tlicence\t", size)},
        {"combining marks alone", repeated(acute, size)},
        {"decomposed accents without spaces", repeated("e" + acute, size)},
        // Appended, not "a" + a temporary: GCC 12 wrongly warns of an overlap in release builds.
        {"letters under hundreds of marks", repeated(std::string("a").append(repeated(acute, 400)), size)},
        {"lines of marks", repeated(repeated(acute, 80) + "\n", size)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bundle = bundleWith(c.text);
        const std::uint64_t before = ct::typesetter::shapedUnits();
        auto w = AcknowledgementsWindow::make(bundle);
        w->present(nullptr);
        dispatch::mainLoop().runUntilIdle();
        EXPECT_EQ(w->textView()->string(), c.text);
        EXPECT_EQ(w->textView()->layoutManager()->layoutPasses(), 1);
        EXPECT_LE(ct::typesetter::shapedUnits() - before, 5 * utf16Length(c.text));
        w->close();
    }
}

// Moving the window, or giving the text view its own size again, keeps the layout; a new width
// lays the text out again.
TEST_F(AcknowledgementsLayout, OnlyANewWidthLaysTheTextOutAgain) {
    auto w = AcknowledgementsWindow::make(bundleWith(repeated("Copyright line\n", 4096)));
    const auto layout = w->textView()->layoutManager();
    w->present(nullptr);
    dispatch::mainLoop().runUntilIdle();
    w->setFrameOrigin({30, 40});
    w->setFrame(w->frame(), true);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(layout->layoutPasses(), 1);
    cg::Rect wider = w->frame();
    wider.size.width += 100;
    w->setFrame(wider, true);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(layout->layoutPasses(), 2);
}

} // namespace
