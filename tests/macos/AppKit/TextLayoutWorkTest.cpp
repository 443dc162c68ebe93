// How much layout the text system redoes: a text container given the size it has keeps the
// layout, a new size lays out again; the lines of many paragraphs, and of one long one, come out
// as they read.

#include "AppKitFixture.h"

#include "AppKit/Font.h"
#include "AppKit/LayoutManager.h"
#include "AppKit/TextContainer.h"
#include "AppKit/TextStorage.h"
#include "CoreText/Typesetter.h"

#include <gtest/gtest.h>

namespace {

using appkittest::AppKitTest;

class TextLayoutWork : public AppKitTest {
protected:
    void make(const std::string& text, cg::Float width) {
        ct::Attributes a;
        a.font = ns::Font::monospacedSystemFont(12)->ctFont();
        storage = ns::TextStorage::make(ct::AttributedString(text, a));
        layout = ns::LayoutManager::make();
        container = ns::TextContainer::make({width, ns::TextContainer::unbounded});
        layout->addTextContainer(container);
        storage->addLayoutManager(layout);
    }
    std::shared_ptr<ns::TextStorage> storage;
    std::shared_ptr<ns::LayoutManager> layout;
    std::shared_ptr<ns::TextContainer> container;
};

TEST_F(TextLayoutWork, TheSameContainerSizeKeepsTheLayoutAndANewOneLaysOutAgain) {
    make("one line\nanother line\n", 300);
    layout->ensureLayout();
    EXPECT_EQ(layout->layoutPasses(), 1);
    container->setSize({300, ns::TextContainer::unbounded});
    layout->ensureLayout();
    EXPECT_EQ(layout->layoutPasses(), 1);
    container->setSize({301, ns::TextContainer::unbounded});
    layout->ensureLayout();
    EXPECT_EQ(layout->layoutPasses(), 2);
    container->setSize({301, 500});
    layout->ensureLayout();
    EXPECT_EQ(layout->layoutPasses(), 3);
    // A size below zero is none, and then the same as none.
    container->setSize({-4, 500});
    EXPECT_EQ(container->size(), cg::Size(0, 500));
    layout->ensureLayout();
    container->setSize({0, 500});
    layout->ensureLayout();
    EXPECT_EQ(layout->layoutPasses(), 4);
}

// A paragraph that fits its line keeps the glyphs measured for it: each character is shaped once.
TEST_F(TextLayoutWork, ShortParagraphsAreShapedOnce) {
    std::string text;
    for (int i = 0; i < 500; ++i) text += "line " + std::to_string(i) + "\n";
    make(text, 300);
    const std::uint64_t before = ct::typesetter::shapedUnits();
    EXPECT_EQ(layout->lineFragments().size(), 500u);
    EXPECT_EQ(ct::typesetter::shapedUnits() - before, text.size() - 500);
}

// Short paragraphs each make one fragment of exactly their characters; a long paragraph between
// them wraps into full lines; each character is shaped about twice (measured, then laid).
TEST_F(TextLayoutWork, ParagraphsAndALongParagraphLayOutLineByLine) {
    std::string longParagraph;
    while (longParagraph.size() < 20000) longParagraph += "word ";
    const std::string text = "first\n" + longParagraph + "\nlast\n";
    make(text, 300);
    const std::uint64_t before = ct::typesetter::shapedUnits();
    const auto& fragments = layout->lineFragments();
    EXPECT_LE(ct::typesetter::shapedUnits() - before, 3 * text.size());
    ASSERT_GT(fragments.size(), 3u);
    EXPECT_EQ(fragments.front().characterRange, (ct::Range{0, 6}));
    EXPECT_EQ(fragments.back().characterRange, (ct::Range{long(text.size()) - 5, 5}));
    long covered = 0;
    for (std::size_t i = 1; i + 1 < fragments.size(); ++i) {
        const auto& f = fragments[i];
        EXPECT_EQ(f.characterRange.location, 6 + covered);
        covered += f.characterRange.length;
        if (i + 2 < fragments.size()) {
            EXPECT_EQ(f.characterRange.length % 5, 0) << "whole words on line " << i;
        }
    }
    EXPECT_EQ(covered, long(longParagraph.size()) + 1);
}

} // namespace
