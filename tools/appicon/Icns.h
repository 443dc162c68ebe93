#pragma once
// An ICNS file made of PNG members, one per size the format holds (16 to 1024 pixels, each
// point size with its double-density twin), with an optional dark set nested the way the
// platform's icon files carry one.

#include "CoreGraphics/Image.h"
#include "Foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>

namespace corvane::appicon {

// The member types and their pixel sizes, smallest first.
struct IcnsMember {
    const char* type;
    int pixels;
};
const std::vector<IcnsMember>& icnsMembers();
// The member type of a nested dark icon set.
inline constexpr const char* icnsDarkType = "\xFD\xD9\x2F\xB2";

using Drawer = std::function<std::shared_ptr<cg::Image>(int pixels)>;

// A picture as a PNG file's bytes; none when it cannot be encoded.
std::optional<ns::Data> encodePNG(const cg::Image& image);

// None when a picture cannot be drawn or encoded.
std::optional<ns::Data> makeIcns(const Drawer& light, const Drawer& dark = nullptr);

} // namespace corvane::appicon
