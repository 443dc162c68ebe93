/*
 * Sorts a heading by spelling it in one uniform way and looking for an exact match in a small
 * table; a heading without a match is other.
 */
#include "Updates/UpdateSectionKind.h"

#include <array>
#include <string>
#include <utility>

#include "Foundation/Strings.h"

namespace corvane {

namespace {

struct Known {
    UpdateSectionKind kind;
    std::array<std::string_view, 5> texts;
};

// Rows with fewer than five texts end in empty ones, which the lookup has to skip.
constexpr std::array<Known, 4> known{{
    {UpdateSectionKind::newFeatures, {"new features", "new", "features", "what's new", "what\u2019s new"}},
    {UpdateSectionKind::fixes, {"fixes", "bug fixes", "fixed"}},
    {UpdateSectionKind::changes, {"changes and improvements", "improvements", "changes", "improved"}},
    {UpdateSectionKind::important, {"important", "note", "notes", "heads up"}},
}};

} // namespace

UpdateSectionKind updateSectionKind(std::string_view heading)
{
    std::string spelled;
    for (const char c : ns::lowercased(heading)) {
        // The added spaces split joined words too: "Changes&Improvements" becomes "changes and
        // improvements", which is in the table.
        if (c == '&')
            spelled += " and ";
        else
            spelled.push_back(c);
    }
    std::string normalised;
    for (const auto& piece : ns::componentsSeparatedByWhitespaceAndNewlines(spelled)) {
        if (piece.empty())
            continue;
        if (!normalised.empty())
            normalised.push_back(' ');
        normalised += piece;
    }
    for (const auto& entry : known)
        for (const auto text : entry.texts)
            if (!text.empty() && text == normalised)
                return entry.kind;
    return UpdateSectionKind::other;
}

} // namespace corvane
