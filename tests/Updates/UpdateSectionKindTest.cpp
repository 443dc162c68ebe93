#include "Updates/UpdateSectionKind.h"

#include "Updates/UpdateReleaseNotes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

using Kind = UpdateSectionKind;

TEST(UpdateSectionKind, WholeNormalisedHeadingsNameTheirKind)
{
    struct Case {
        std::string heading;
        Kind kind;
    };
    const std::vector<Case> cases = {
        // Every known text, as written.
        {"new features", Kind::newFeatures}, {"new", Kind::newFeatures}, {"features", Kind::newFeatures},
        {"what's new", Kind::newFeatures}, {"what\u2019s new", Kind::newFeatures},
        {"fixes", Kind::fixes}, {"bug fixes", Kind::fixes}, {"fixed", Kind::fixes},
        {"changes and improvements", Kind::changes}, {"improvements", Kind::changes}, {"changes", Kind::changes},
        {"improved", Kind::changes},
        {"important", Kind::important}, {"note", Kind::important}, {"notes", Kind::important},
        {"heads up", Kind::important},
        // Case and white space do not count; line breaks and tabs are white space.
        {"New Features", Kind::newFeatures}, {"  BUG   FIXES ", Kind::fixes}, {"What\u2019s\nNew", Kind::newFeatures},
        {"heads\tup", Kind::important},
        // "&" is read as " and ", with or without spaces around it.
        {"Changes & Improvements", Kind::changes}, {"Changes&Improvements", Kind::changes},
        {"changes &  improvements", Kind::changes},
        // Only the whole text counts.
        {"Fixes:", Kind::other}, {"Bug fixes and more", Kind::other}, {"new!", Kind::other},
        {"heads-up", Kind::other}, {"changes and", Kind::other}, {"changes &", Kind::other},
        {"Changes &amp; Improvements", Kind::other}, // entities are the reader's to decode
        {"", Kind::other}, {"   ", Kind::other}, {"&", Kind::other}, {"Release 2.0", Kind::other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(updateSectionKind(c.heading), c.kind) << '"' << c.heading << '"';
}

TEST(UpdateSectionKind, AnHTMLHeadingWithAnEntityAmpersandIsDecodedFirst)
{
    const UpdateReleaseNotes notes("<h2>Changes &amp; Improvements</h2><li>One</li>", std::string("html"));
    ASSERT_EQ(notes.sections.size(), 1u);
    EXPECT_EQ(notes.sections[0].heading, "Changes & Improvements");
    EXPECT_EQ(updateSectionKind(notes.sections[0].heading), Kind::changes);
}

} // namespace
} // namespace corvane
