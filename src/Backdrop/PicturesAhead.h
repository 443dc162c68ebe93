#pragma once
// Keeps one backdrop view per display already showing that display's desktop, so the launcher
// can open on any display with its backdrop in place instead of waiting for a picture. The
// views are in no window; the host moves the one it opens on into its window. Main thread only.

#include "AppKit/Screen.h"
#include "Backdrop/DesktopBackdropView.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class PicturesAhead final {
public:
    const std::map<std::uint32_t, std::shared_ptr<DesktopBackdropView>>& views() const { return views_; }

    void prepare(const std::shared_ptr<ns::Screen>& screen, bool blurs);
    // Prepares every listed display but `except`, and lets go of the views of the others.
    void prepare(const std::vector<std::shared_ptr<ns::Screen>>& screens, std::optional<std::uint32_t> except, bool blurs);
    void letGo();
    std::map<std::uint32_t, DesktopBackdropView::Source> sources() const;

private:
    std::map<std::uint32_t, std::shared_ptr<DesktopBackdropView>> views_;
};

} // namespace corvane
