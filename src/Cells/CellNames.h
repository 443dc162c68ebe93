#pragma once
// The grid's name-drawing state, made with the view: the timings of the last drawings, the
// generation that outdates atlases still being drawn, the pending page requests and the serial
// queue that draws the names of pages other than the shown one. The grey-alpha tint filter
// comes from the name atlas; until that joins the build it is absent and atlases are full colour.
// Main thread only, except the queue's jobs, which get copies.

#include "Dispatch/Queue.h"
#include "ObjC/Object.h"

#include <map>
#include <memory>

namespace corvane {

class CellNames final {
public:
    static constexpr const char* queueLabel = "gg.velk.corvane.names";

    static std::shared_ptr<CellNames> make() { return std::make_shared<CellNames>(); }
    CellNames();
    CellNames(const CellNames&) = delete;
    CellNames& operator=(const CellNames&) = delete;

    double shownMs = 0;
    double shownDrawMs = 0;
    double aroundMs = 0;
    std::shared_ptr<objc::Object> filter;
    long generation = 0;
    std::map<long, long> pending; // page -> request number
    long requests = 0;
    dispatch::Queue queue;
};

} // namespace corvane
