#pragma once
// The kind of a release-notes section heading, from which the changelog picks a section's
// style. Only whole, normalised headings count: "Fixes:" is `other`.

#include <cstdint>
#include <string_view>

namespace corvane {

enum class UpdateSectionKind : std::uint8_t { newFeatures, fixes, changes, important, other };

// Lower-cased, "&" read as " and ", white space collapsed, then compared with the known texts.
UpdateSectionKind updateSectionKind(std::string_view heading);

} // namespace corvane
