#pragma once
// How an icon's glass layer is composited over the icon.

namespace corvane {

enum class IconGlassBlend { clear, screen };

} // namespace corvane
