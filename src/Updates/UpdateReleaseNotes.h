#pragma once
// A found update's description (a small subset of HTML, or markdown-like text) read into
// titled sections of short plain-text note lines for the update window's changelog. Never
// fails; text it cannot use is skipped. The notes are plain text for labels, never markup;
// an entity for U+0000 stays in them as that character.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct UpdateReleaseNotes {
    struct Section {
        std::string heading;  // empty for notes before any heading
        std::vector<std::string> notes;
        friend bool operator==(const Section&, const Section&) = default;
    };

    // In the order of the text; every section has at least one note.
    std::vector<Section> sections;

    UpdateReleaseNotes() = default;
    // Markdown when the format is "markdown" in any case; otherwise HTML when the description
    // holds the character "<"; otherwise markdown.
    UpdateReleaseNotes(std::string_view description, const std::optional<std::string>& format);

    static std::vector<Section> readMarkdown(std::string_view text);
    static std::vector<Section> readHTML(std::string_view text);
    // Tags removed, entities decoded, white space collapsed to single spaces and trimmed.
    static std::string plainText(std::string_view fragment);
    static std::string decodeEntities(std::string_view text);
    // The text between "&" and ";": "#" and decimal digits, "#x" and hex digits, or one of the
    // 21 names (case-sensitive). Nothing when it names no Unicode scalar value.
    static std::optional<std::string> decodeEntity(std::string_view entity);

    friend bool operator==(const UpdateReleaseNotes&, const UpdateReleaseNotes&) = default;
};

} // namespace corvane
