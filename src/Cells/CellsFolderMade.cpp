// Making a folder: the drop target leaves like any departing cell until the motion exists.

#include "Cells/LaunchpadCellsView.h"

namespace corvane {

void LaunchpadCellsView::prepareFolderMade(const std::string& /*folder*/, const std::string& /*target*/,
                                           double /*stiffness*/, double /*damping*/)
{
    if (folderMadeNext && folderMadeNext->glow)
        folderMadeNext->glow->remove();
    folderMadeNext.reset();
}

std::optional<LaunchpadCellsView::FolderMadeArt> LaunchpadCellsView::folderMadeArt(const FolderMade& /*made*/,
                                                                                  const std::shared_ptr<LaunchpadCell>& /*cell*/)
{
    return std::nullopt;
}

void LaunchpadCellsView::makeFolder(const FolderMade& /*made*/, const FolderMadeArt& /*art*/) {}

void LaunchpadCellsView::slide(ca::Layer& /*layer*/, cg::Point /*from*/, cg::Point /*to*/) {}

ca::Transform3D LaunchpadCellsView::boxTransform(const cg::Rect& /*from*/, const cg::Rect& /*to*/, const ca::Layer& /*layer*/)
{
    return ca::Transform3D::identity();
}

} // namespace corvane
