#pragma once
// Internal: the symbol pictures this system draws itself, one small vector drawing per name,
// so symbol images have real ink. Each draws into a unit-free box in a y-up context.

#include "CoreGraphics/Color.h"
#include "CoreGraphics/Rect.h"

#include <memory>
#include <string>
#include <vector>

namespace cg { class Context; }

namespace ns::symbolart {

// Width over height of the symbol's box; absent for a name not drawn here.
bool has(const std::string& name);
double aspect(const std::string& name);
std::vector<std::string> names();
// Draws the symbol filling `box` in `color`; `weight` thickens strokes (NSFont.Weight values).
void draw(const std::string& name, cg::Context& cg, const cg::Rect& box, std::shared_ptr<const cg::Color> color, double weight);

} // namespace ns::symbolart
