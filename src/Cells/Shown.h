#pragma once
// What a layer shows now: its presentation copy, or the layer itself when it has none.

#include "QuartzCore/Layer.h"

#include <memory>

namespace corvane {

inline std::shared_ptr<ca::Layer> shown(const std::shared_ptr<ca::Layer>& layer)
{
    auto presentation = layer->presentation();
    return presentation ? presentation : layer;
}

// The same without a copy for a layer that runs no animations (it shows its model values);
// `keep` holds the copy while the answer is read.
inline const ca::Layer& shown(const ca::Layer& layer, std::shared_ptr<ca::Layer>& keep)
{
    if (layer.animationKeys().empty())
        return layer;
    keep = layer.presentation();
    return keep ? *keep : layer;
}

} // namespace corvane
