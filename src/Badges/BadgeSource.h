#pragma once
// Where the grid gets its badge pictures: the picture cache, or a stand-in in tests.

#include "Badges/BadgePicture.h"

#include "CoreGraphics/ColorSpace.h"

#include <memory>
#include <string>

namespace corvane {

class BadgeSource {
public:
    virtual ~BadgeSource() = default;
    // The picture for a text on an icon box of that side at that scale; null when it cannot be
    // drawn. The same picture object comes back while it stays cached, so a cell can tell it
    // already shows it.
    virtual std::shared_ptr<const BadgePicture> picture(const std::string& text, std::shared_ptr<const cg::ColorSpace> space,
                                                        double box, double scale) = 0;
};

} // namespace corvane
