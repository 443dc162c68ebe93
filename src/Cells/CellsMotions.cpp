// What the grid's motions share once each has its own source: a layer's figures as the grid's
// reports and tests read them.

#include "Cells/LaunchpadCellsView.h"

#include <cmath>

namespace corvane {

namespace {

double hundredth(double v)
{
    return std::round(v * 100) / 100;
}

} // namespace

std::vector<double> LaunchpadCellsView::figures(const ca::Layer& layer, cg::Point offset)
{
    const cg::Rect b = layer.bounds();
    const cg::Point p = layer.position(), a = layer.anchorPoint();
    return {hundredth(offset.x + p.x - a.x * b.width()), hundredth(offset.y + p.y - a.y * b.height()), hundredth(b.width()),
            hundredth(b.height())};
}

} // namespace corvane
