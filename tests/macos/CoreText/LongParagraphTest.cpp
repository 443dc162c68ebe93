// Breaking lines of long paragraphs: each break is read from a stretch of the paragraph a
// little longer than the line, and is the break the whole paragraph gives; laying a paragraph
// out shapes each character a few times, never the rest of the paragraph for every line.

#include "CoreText/CoreText.h"
#include "CoreText/Typesetter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ct::AttributedString text(const std::string& s) {
    ct::Attributes a;
    a.font = ct::Font::systemFont(13);
    return ct::AttributedString(s, a);
}

std::string repeated(const std::string& piece, std::size_t size) {
    std::string out;
    while (out.size() < size) out += piece;
    return out;
}

struct Paragraph {
    std::string name;
    std::string text;
};

std::vector<Paragraph> paragraphs() {
    const std::string acute = "\xCC\x81";
    return {
        {"words", repeated("Permission is hereby granted, free of charge, to any person obtaining ", 12000)},
        {"hyphenated words", repeated("well-known long-standing out-of-the-way ", 12000)},
        {"tabs", repeated("name\tversion\tlicence\t", 12000)},
        {"one long word", repeated("abcdefghij", 12000)},
        // Narrower than the first guess at a line: the first stretch holds no break.
        {"narrow letters", repeated("ill if it lit fill tilt ", 12000)},
        {"decomposed accents", repeated("e" + acute, 12000)},
        // Appended, not "a" + a temporary: GCC 12 wrongly warns of an overlap in release builds.
        {"letters under many marks", repeated(std::string("a").append(repeated(acute, 60)), 12000)},
        {"ideographs", repeated("\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\xAE\xE6\x96\x87", 12000)},
    };
}

// Every line of the paragraph breaks where it breaks when the paragraph ends 64 characters
// after that break, a stretch short enough to be read whole.
TEST(LongParagraphs, BreakWhereTheWholeParagraphBreaks) {
    for (const auto& p : paragraphs()) {
        const auto s = text(p.text);
        const auto setter = ct::Framesetter::make(s);
        for (const double width : {40.0, 300.0, 3000.0}) {
            SCOPED_TRACE(p.name + " at " + std::to_string(width));
            long start = 0;
            int lines = 0;
            while (start < s.length() && lines < 40) {
                const long count = setter->suggestLineBreak(start, width);
                ASSERT_GT(count, 0);
                const long cut = std::min<long>(start + count + 64, s.length());
                const auto shorter = ct::Framesetter::make(s.substring({0, cut}));
                EXPECT_EQ(count, shorter->suggestLineBreak(start, width)) << "line " << lines << " from " << start;
                start += count;
                ++lines;
            }
        }
    }
}

// At every width in a range each line holds as many words as fit: its ink fits the width and
// would not with the next word (some word ends just inside the line with its space beyond, and
// stays). Narrow letters put no break in the first stretch read.
TEST(LongParagraphs, EachLineHoldsAsManyWordsAsFit) {
    // Letters under many marks: a stretch can end inside a letter's marks, past its last edge.
    const std::string marked =
        std::string("a").append(repeated("\xCC\x81", 120)).append("b").append(repeated("\xCC\x81", 120)).append(" ");
    for (const std::string& piece : {std::string("Permission is hereby granted, free of charge, to any person "),
                                     std::string("ill if it lit fill tilt "), marked}) {
        const auto s = text(repeated(piece, 16000));
        const auto setter = ct::Framesetter::make(s);
        const std::u16string& units = s.utf16();
        for (double width = 60; width <= 300; width += 0.75) {
            long start = 0;
            for (int line = 0; line < 4; ++line) {
                SCOPED_TRACE(piece + " at " + std::to_string(width) + ", line " + std::to_string(line));
                const long count = setter->suggestLineBreak(start, width);
                const auto laid = ct::Line::make(s, {start, count});
                EXPECT_LE(laid->width() - laid->trailingWhitespaceWidth(), width + 1e-9);
                const auto space = units.find(u' ', std::size_t(start + count));
                if (space == std::u16string::npos) break;  // the last line
                const auto next = long(space);
                const auto longer = ct::Line::make(s, {start, next - start});
                EXPECT_GT(longer->width(), width);
                start += count;
            }
        }
    }
}

TEST(LongParagraphs, LayingOneOutShapesEachCharacterAFewTimes) {
    for (const auto& p : paragraphs()) {
        SCOPED_TRACE(p.name);
        const auto s = text(p.text);
        const auto setter = ct::Framesetter::make(s);
        const std::uint64_t before = ct::typesetter::shapedUnits();
        for (long start = 0; start < s.length();) start += std::max(1L, setter->suggestLineBreak(start, 300));
        EXPECT_LE(ct::typesetter::shapedUnits() - before, std::uint64_t(5 * s.length()));
    }
}

} // namespace

namespace {

// A paragraph of one character, or one letter under marks, wider than the line: it is the line.
TEST(LongParagraphs, OneClusterWiderThanTheLineIsTheLine) {
    const std::string marks = repeated("\xCC\x81", 40);
    for (const std::string& paragraph : {std::string("W"), "a" + marks}) {
        const auto s = text(paragraph + "\nnext");
        const long length = long(text(paragraph).length());
        EXPECT_EQ(ct::Framesetter::make(s)->suggestLineBreak(0, 1), length) << paragraph;
        EXPECT_EQ(ct::Framesetter::make(text(paragraph))->suggestLineBreak(0, 1), length) << paragraph;
    }
}

} // namespace
