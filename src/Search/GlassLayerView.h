#pragma once
// A view that only hosts a layer given to it (a glass root) and is never hit by the pointer.

#include "AppKit/View.h"

#include <memory>

namespace corvane {

class GlassLayerView final : public ns::View {
public:
    static std::shared_ptr<GlassLayerView> make(std::shared_ptr<ca::Layer> layer)
    {
        auto view = std::make_shared<GlassLayerView>();
        // Given before the view turns layer-backed, so the view hosts it and draws nothing.
        view->setLayer(std::move(layer));
        view->setWantsLayer(true);
        return view;
    }
    GlassLayerView() : ns::View(cg::Rect{}) {}
    std::shared_ptr<ns::View> hitTest(cg::Point) override { return nullptr; }
};

} // namespace corvane
