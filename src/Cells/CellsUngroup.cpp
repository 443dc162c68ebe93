// Ungrouping a folder: the folder cell leaves like any departing cell until the motion exists.

#include "Cells/LaunchpadCellsView.h"

namespace corvane {

void LaunchpadCellsView::prepareUngroup(const std::string& /*folder*/, double /*response*/)
{
    ungroupNext.reset();
}

std::shared_ptr<ca::Layer> LaunchpadCellsView::dissolve(const std::shared_ptr<LaunchpadCell>& cell, cg::Point /*pivot*/)
{
    depart(cell, true);
    return nullptr;
}

void LaunchpadCellsView::spreadUngroup(const UngroupStart& /*start*/, const std::shared_ptr<ca::Layer>& /*name*/) {}

void LaunchpadCellsView::fadeUngroupName(LaunchpadCell& /*cell*/) {}

ca::Transform3D LaunchpadCellsView::ungroupTransform(const cg::Rect& /*art*/, cg::Point /*position*/, const cg::Rect& /*mini*/)
{
    return ca::Transform3D::identity();
}

} // namespace corvane
