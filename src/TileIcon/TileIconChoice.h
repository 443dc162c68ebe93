#pragma once
// The launcher's Dock-icon choice, kept in DockIcon.plist in the launcher identifier's folder
// inside the user's Application Support folder: a binary property list {"style", "dark"}
// whose absence means the default. Reading never fails; writing reports the first error.

#include "Foundation/Result.h"
#include "Foundation/URL.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

struct TileIconChoice {
    enum class Style { corvane, traditional, native };
    static constexpr std::array<Style, 3> allCases{Style::corvane, Style::traditional, Style::native};
    // "corvane", "traditional", "native"; an exact, case-sensitive match or none.
    static std::string_view rawValue(Style style);
    static std::optional<Style> styleFromRawValue(std::string_view raw);

    Style style = Style::corvane;
    bool isDark = false;

    TileIconChoice() = default;
    TileIconChoice(Style s, bool dark) : style(s), isDark(dark) {}
    // From the settings' text: "traditional" and "native" name their styles, any other text
    // (letter case matters) is the product's own icon.
    TileIconChoice(std::string_view style, bool dark);

    // The files are kept at most this long; a longer one counts as absent.
    static constexpr std::size_t largestFile = 4096;

    // ".../Application Support/<launcher identifier>/DockIcon.plist"; none without an
    // Application Support folder. Touches nothing on disk.
    static std::optional<ns::URL> file(std::string_view launcherID);
    // The distributed notification announcing a new choice.
    static std::string changed(std::string_view launcherID);

    // A missing, unreadable, oversized or malformed file, or anything but a regular file
    // (refused without blocking), gives the default.
    static TileIconChoice read(const ns::URL& file);
    // The default removes the file (and creates nothing); any other choice makes the folder
    // chain and replaces the file atomically.
    ns::Result<void> write(const ns::URL& file) const;

    friend bool operator==(const TileIconChoice&, const TileIconChoice&) = default;
};

} // namespace corvane
