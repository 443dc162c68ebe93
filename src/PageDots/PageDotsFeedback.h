#pragma once
// The haptic kind a page switch of the page dots asks the host for.

#include <optional>
#include <string_view>

namespace corvane {

enum class PageDotsFeedback { selection, jog, end };

constexpr std::string_view rawValue(PageDotsFeedback kind)
{
    switch (kind) {
    case PageDotsFeedback::selection: return "selection";
    case PageDotsFeedback::jog: return "jog";
    case PageDotsFeedback::end: return "end";
    }
    return "selection";
}

// Absent for any text but the three raw values.
constexpr std::optional<PageDotsFeedback> pageDotsFeedback(std::string_view raw)
{
    if (raw == "selection") return PageDotsFeedback::selection;
    if (raw == "jog") return PageDotsFeedback::jog;
    if (raw == "end") return PageDotsFeedback::end;
    return std::nullopt;
}

} // namespace corvane
