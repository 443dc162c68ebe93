#pragma once
// The system status bar (the menu bar's right side); only its thickness is asked for.

#include "CoreGraphics/Point.h"

#include <memory>

namespace ns {

class StatusBar final {
public:
    static std::shared_ptr<StatusBar> systemStatusBar();
    // The menu bar's height on the first screen.
    cg::Float thickness() const;
};

} // namespace ns
