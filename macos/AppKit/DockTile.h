#pragma once
// The application's (or a window's) tile in the Dock (NSDockTile): a content view the Dock
// draws instead of the icon, a badge label, the tile size and display(), which a host renders.
// The private "usesIconServices" is a key ("setUsesIconServices:" answers).

#include "CoreGraphics/Size.h"
#include "ObjC/Object.h"

#include <functional>
#include <memory>
#include <string>

namespace ns {

class View;

class DockTile final : public objc::Object {
public:
    // The owner is the application or a window (held weakly).
    static std::shared_ptr<DockTile> make(std::shared_ptr<objc::Object> owner);

    std::shared_ptr<View> contentView() const { return contentView_; }
    void setContentView(std::shared_ptr<View> v) { contentView_ = std::move(v); }
    cg::Size size() const { return size_; }
    void setSize(cg::Size s) { size_ = s; }
    const std::string& badgeLabel() const { return badgeLabel_; }
    void setBadgeLabel(std::string label) { badgeLabel_ = std::move(label); }
    bool showsApplicationBadge() const { return showsBadge_; }
    void setShowsApplicationBadge(bool on) { showsBadge_ = on; }
    std::shared_ptr<objc::Object> owner() const { return owner_.lock(); }
    bool usesIconServices() const;

    // Asks for the tile to be drawn: counted, and handed to the host through onDisplay. A
    // display hook set on this instance replaces the default display (the inherited display
    // is then not run), as a class switched in place would.
    void display();
    int displayCount() const { return displayCount_; }
    std::function<void(DockTile&)> onDisplay;
    void setDisplayHook(std::function<void(DockTile&)> hook) { displayHook_ = std::move(hook); }
    bool hasDisplayHook() const { return displayHook_ != nullptr; }
    // The default display, for hooks that want to call through.
    void displayDefault();

    DockTile();

private:
    std::shared_ptr<View> contentView_;
    cg::Size size_{128, 128};
    std::string badgeLabel_;
    bool showsBadge_ = true;
    std::weak_ptr<objc::Object> owner_;
    int displayCount_ = 0;
    std::function<void(DockTile&)> displayHook_;
};

} // namespace ns
