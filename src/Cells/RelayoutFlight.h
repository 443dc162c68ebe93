#pragma once
// The grid's current relayout flight: where each cell's art and name stood before the layout
// changed, until when a cell keeps its old pictures, and which new pictures wait for the end.
// Every new record takes the next number of one process-wide counter as its `id`.

#include "Badges/BadgePicture.h"
#include "CoreGraphics/Rect.h"
#include "Foundation/Any.h"
#include "QuartzCore/Layer.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane {

// Where a cell's name and new-app dot stood, in strip coordinates.
struct NameSpots {
    std::optional<cg::Point> name;
    std::optional<cg::Point> dot;
    friend bool operator==(const NameSpots&, const NameSpots&) = default;
};

struct RelayoutFlight {
    // A record with the next flight number.
    static RelayoutFlight next();

    long id = 0;
    std::map<std::string, cg::Rect> boxes;
    std::map<std::string, NameSpots> spots;
    std::map<std::string, double> holds; // media time until which the cell keeps its pictures
    std::map<std::string, ns::Any> pictures;
    std::set<std::string> waiting;
};

} // namespace corvane

namespace corvane {

// What the relayout captured of one cell before the rebuild, in strip coordinates.
struct RelayoutSnapshot {
    struct Badge {
        cg::Rect box; // the badge's capsule as drawn
        std::shared_ptr<const BadgePicture> picture;
    };

    cg::Rect box;     // the art as drawn
    ns::Any picture;  // what the art showed; empty for nothing
    bool hadGlass = false;
    std::optional<Badge> badge;
};

// Everything a relayout captured, by cell key, for the flight after the rebuild: the snapshots,
// and the name and dot layers taken off cells whose names go away.
struct RelayoutCapture {
    std::map<std::string, RelayoutSnapshot> cells;
    std::map<std::string, std::vector<std::shared_ptr<ca::Layer>>> names;
};

} // namespace corvane
