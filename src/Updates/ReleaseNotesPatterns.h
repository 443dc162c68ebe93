#pragma once
// The release-notes reader's three patterns as single-pass scanners. Each gives exactly the
// matches a regular-expression engine finds for the pattern, left to right and without
// overlaps, but in time linear in the text (up to a logarithm) and without recursion, so a
// hostile description cannot exhaust the stack or the clock:
//   block   <(h[1-6]|li|p)\b[^>]*>(.*?)</\1\s*>   case-insensitive, dot matches line breaks
//   tag     <[^>]+>
//   entity  &(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z]+);
// Inputs are valid UTF-8 (the reader repairs broken input first).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::ReleaseNotesPatterns {

struct BlockMatch {
    std::string_view tag;      // capture 1, as written ("LI", "h2")
    std::string_view content;  // capture 2
};

std::vector<BlockMatch> blocks(std::string_view text);

// The text with every match of the tag pattern removed.
std::string removingTags(std::string_view text);

// The text with every match of the entity pattern replaced by what `decode` gives for its
// capture (the text between "&" and ";"), or kept as written when it gives nothing.
std::string replacingEntities(std::string_view text,
                              const std::function<std::optional<std::string>(std::string_view)>& decode);

// One code point of valid UTF-8 at `at`: the scalar and its length in bytes.
struct CodePoint {
    char32_t value;
    std::size_t length;
};
CodePoint codePointAt(std::string_view text, std::size_t at);

} // namespace corvane::ReleaseNotesPatterns
