#pragma once
// The coloured dot left of a newly installed app's name: a white circle seen through a vibrant
// colour matrix, so it takes its tint from what lies behind it. Main thread.

#include "CoreGraphics/Rect.h"
#include "Platform/PrivateCA.h"
#include "QuartzCore/Layer.h"

#include <memory>

namespace corvane::NewAppDot {

const PrivateCA::ColorMatrix& colorMatrix();
// Null without the "vibrantColorMatrix" filter: no dot rather than a plain white one.
std::shared_ptr<ca::Layer> layer(const cg::Rect& frame);

} // namespace corvane::NewAppDot
