#pragma once
// Kit views that recompute their colours adopt this; the settings window calls recolor() on
// every adopter after an appearance or accessibility display-options change.

namespace corvane {

class SettingsColored {
public:
    virtual ~SettingsColored() = default;
    virtual void recolor() = 0;
};

} // namespace corvane
