#include "Welcome/WelcomeLayout.h"

namespace corvane::WelcomeLayout {

Frames frames(const std::vector<cg::Float>& heights) {
    Frames f;
    // The icon and the button sit on the card's centre line: 152 + 80 = 122 + 110 = 232.
    f.icon = cg::Rect(152, 28, 160, 160);
    f.heading = cg::Rect(32, f.icon.maxY() + 2, cardWidth, 50);
    cg::Float top = f.heading.maxY() + 26;
    cg::Float last = f.heading.maxY();
    for (const cg::Float h : heights) {
        f.cards.emplace_back(32, top, cardWidth, h);
        last = f.cards.back().maxY();
        top = last + 16;
    }
    f.button = cg::Rect(122, last + 28, 220, 40);
    f.height = f.button.maxY() + 32;
    return f;
}

} // namespace corvane::WelcomeLayout
