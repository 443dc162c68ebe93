#pragma once
// The product's own pictures, drawn by code: its application icon (light and dark), the
// picture of the traditional Dock-tile style, and plain icons for the demo applications that
// `./dev run` sets up. Every picture fills a square of `pixels` and keeps the platform icon's
// margin (a tenth of the side all round, the body's corners rounded by a bit under a quarter).

#include "CoreGraphics/Image.h"

#include <memory>
#include <string>
#include <vector>

namespace corvane::appicon {

enum class Art { product, productDark, traditional };

// Null for a size outside 16...1024 pixels.
std::shared_ptr<cg::Image> draw(Art art, int pixels);

// A demo application's icon by its name; null for a name that is not a demo application or a
// size outside 16...1024.
std::shared_ptr<cg::Image> drawDemo(const std::string& name, int pixels);
// The demo applications' names, in the order the demo home lists them.
const std::vector<std::string>& demoNames();

// The About pane's credit picture: a plain portrait silhouette over a soft gradient, filling
// the whole square (the row rounds its corners). Null for a size outside 16...1024.
std::shared_ptr<cg::Image> drawPortrait(int pixels);

} // namespace corvane::appicon
