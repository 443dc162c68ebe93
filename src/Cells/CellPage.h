#pragma once
// One built page of the grid: whether its name atlas has landed and how many bytes that atlas's
// surface takes. Owned by the view's `held` table; main thread only, its release included.

#include "Dispatch/Dispatch.h"

#include <cstddef>
#include <memory>

namespace corvane {

class CellPage final {
public:
    static std::shared_ptr<CellPage> make() { return std::make_shared<CellPage>(); }
    CellPage() { dispatch::assertMain(); }
    ~CellPage() { dispatch::assertMain(); }
    CellPage(const CellPage&) = delete;
    CellPage& operator=(const CellPage&) = delete;

    bool hasNames = false;
    long nameBytes = 0;
};

} // namespace corvane
