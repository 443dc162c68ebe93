// Pasteboards by name with text by type, and services handed a pasteboard.

#include "AppKit/Pasteboard.h"

#include <gtest/gtest.h>

namespace {

// The tests give each case its own uniquely named pasteboard, then check the text held under a
// type, the change count and lookup by name, and finally run named services on such a pasteboard.
TEST(Pasteboard, NamedPasteboardsHoldTextUntilClearedOrReleased)
{
    auto pb = ns::Pasteboard::withUniqueName();
    EXPECT_NE(pb->name(), ns::Pasteboard::withUniqueName()->name());
    EXPECT_EQ(ns::Pasteboard::withName(pb->name()), pb);
    EXPECT_EQ(pb->clearContents(), 1);
    EXPECT_TRUE(pb->setString("/Users/me/a.txt", ns::pasteboardtype::string));
    EXPECT_EQ(pb->string(ns::pasteboardtype::string), std::optional<std::string>("/Users/me/a.txt"));
    EXPECT_EQ(pb->string("public.url"), std::nullopt);
    EXPECT_EQ(pb->clearContents(), 2);
    EXPECT_EQ(pb->string(ns::pasteboardtype::string), std::nullopt);

    pb->setString("kept", ns::pasteboardtype::string);
    // `pb` keeps the released object alive, so the lookup below must produce a new object, not the
    // old one at a reused address.
    pb->releaseGlobally();
    auto fresh = ns::Pasteboard::withName(pb->name());
    EXPECT_NE(fresh, pb);
    EXPECT_EQ(fresh->string(ns::pasteboardtype::string), std::nullopt);
}

TEST(Pasteboard, TextWithoutAStringFormIsRefused)
{
    auto pb = ns::Pasteboard::withUniqueName();
    // In order: a byte UTF-8 never uses, a cut two-byte sequence, an overlong slash, a surrogate,
    // a value above U+10FFFF and a cut three-byte sequence.
    const std::vector<std::string> refused{"\xff", "a\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82"};
    for (const auto& text : refused)
        EXPECT_FALSE(pb->setString(text, ns::pasteboardtype::string)) << testing::PrintToString(text);
    EXPECT_EQ(pb->string(ns::pasteboardtype::string), std::nullopt);
    // Accepted text mixes two-, three- and four-byte sequences.
    EXPECT_TRUE(pb->setString("caf\xc3\xa9 \xe2\x80\x9c\xf0\x9f\x9a\x80\xe2\x80\x9d", ns::pasteboardtype::string));
}

TEST(Pasteboard, ServicesRunByNameAndAnswerWhetherTheyRan)
{
    ns::resetServicesForTesting();
    auto pb = ns::Pasteboard::withUniqueName();
    pb->setString("x", ns::pasteboardtype::string);
    EXPECT_FALSE(ns::performService("Finder/Show Info", *pb));
    std::string seen;
    ns::registerService("Finder/Show Info", [&](ns::Pasteboard& p) {
        seen = p.string(ns::pasteboardtype::string).value_or("");
        return true;
    });
    EXPECT_TRUE(ns::performService("Finder/Show Info", *pb));
    EXPECT_EQ(seen, "x");
    // An empty handler unregisters the name, which also retires the lambda that refers to the
    // local `seen`.
    ns::registerService("Finder/Show Info", {});
    EXPECT_FALSE(ns::performService("Finder/Show Info", *pb));
}

} // namespace
