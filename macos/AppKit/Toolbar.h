#pragma once
// A window's toolbar (NSToolbar): its identifier, how its items show and whether the user may
// customise it. Items are not modelled here; an empty toolbar only gives the window's title
// area the toolbar's height, by the window's toolbar style. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

namespace ns {

enum class ToolbarDisplayMode : std::uint64_t { default_ = 0, iconAndLabel = 1, iconOnly = 2, labelOnly = 3 };

class Toolbar final {
public:
    static std::shared_ptr<Toolbar> make(std::string identifier);
    explicit Toolbar(std::string identifier) : identifier_(std::move(identifier)) {}

    const std::string& identifier() const { return identifier_; }
    ToolbarDisplayMode displayMode() const { return displayMode_; }
    void setDisplayMode(ToolbarDisplayMode m) { displayMode_ = m; }
    // Off unless asked for, as on the platform.
    bool allowsUserCustomization() const { return allowsUserCustomization_; }
    void setAllowsUserCustomization(bool on) { allowsUserCustomization_ = on; }

private:
    std::string identifier_;
    ToolbarDisplayMode displayMode_ = ToolbarDisplayMode::default_;
    bool allowsUserCustomization_ = false;
};

} // namespace ns
