#pragma once
// A stack of kit rows on a faintly tinted rounded background with hairline separators
// between them. `shown` leading rows count towards its height; the rest are still laid out
// below (their owner hides them). A press on a section does not move the window.

#include "Updates/KitRow.h"

#include <memory>
#include <vector>

namespace corvane {

class KitSection final : public KitFlippedView {
public:
    static std::shared_ptr<KitSection> make(std::vector<std::shared_ptr<KitRow>> rows);
    explicit KitSection(std::vector<std::shared_ptr<KitRow>> rows);

    const std::vector<std::shared_ptr<KitRow>>& rows() const { return rows_; }
    const std::vector<std::shared_ptr<ca::Layer>>& separators() const { return separators_; }
    std::size_t shown = 0;

    double heightForWidth(double width) const;
    // Colours for the current appearance, without animation.
    void restyle();

    void layout() override;
    void viewDidChangeEffectiveAppearance() override;
    bool mouseDownCanMoveWindow() const override { return false; }

private:
    void setUp();
    std::vector<std::shared_ptr<KitRow>> rows_;
    std::vector<std::shared_ptr<ca::Layer>> separators_;
};

} // namespace corvane
