/*
 * Draws a fixed set of named symbols as vector shapes. A table maps a name to its width-to-height
 * ratio and a function that paints with a Pen in a design space 100 units high, with y pointing
 * up. draw() looks the name up, maps that space onto the caller's box, sets one colour for fill
 * and stroke, and runs the function. Holes are made by clearing pixels that were painted earlier,
 * so the order of steps within a symbol matters.
 */
#include "SymbolArt.h"

#include "CoreGraphics/Context.h"

#include <cmath>
#include <functional>
#include <map>

namespace ns::symbolart {

namespace {

// Drawing happens in a 100 x 100 (times aspect) design space; `s` is the line width there.
struct Pen {
    cg::Context& cg;
    double s;
    void fillRect(double x, double y, double w, double h) { cg.fill(cg::Rect(x, y, w, h)); }
    void fillCircle(double cx, double cy, double r) { cg.fillEllipse(cg::Rect(cx - r, cy - r, 2 * r, 2 * r)); }
    void strokeCircle(double cx, double cy, double r) {
        cg.setLineWidth(s);
        cg.strokeEllipse(cg::Rect(cx - r, cy - r, 2 * r, 2 * r));
    }
    // Traces the outline counterclockwise from the bottom edge; the arcs are joined by the
    // straight sides that the path adds between them. The radius should be at most half the
    // shorter side, or the corners would overlap.
    void roundRect(double x, double y, double w, double h, double r, bool fill) {
        cg.beginPath();
        cg.move({x + r, y});
        cg.addArc({x + w - r, y + r}, r, -M_PI / 2, 0, false);
        cg.addArc({x + w - r, y + h - r}, r, 0, M_PI / 2, false);
        cg.addArc({x + r, y + h - r}, r, M_PI / 2, M_PI, false);
        cg.addArc({x + r, y + r}, r, M_PI, 3 * M_PI / 2, false);
        cg.closePath();
        if (fill) {
            cg.fillPath();
        } else {
            cg.setLineWidth(s);
            cg.strokePath();
        }
    }
    // A width of 0 stands for the pen's own line width, which follows the symbol's weight; a
    // positive width stays fixed in design units.
    void line(double x0, double y0, double x1, double y1, double width = 0) {
        cg.setLineWidth(width > 0 ? width : s);
        cg.setLineCap(cg::LineCap::round);
        cg.strokeLineSegments({{x0, y0}, {x1, y1}});
    }
    // The list must hold at least one point, since the first is read unconditionally. A filled
    // shape is closed whatever `close` says.
    void polyline(const std::vector<cg::Point>& pts, bool fill, bool close = false) {
        cg.beginPath();
        cg.move(pts[0]);
        for (std::size_t i = 1; i < pts.size(); ++i) cg.addLine(pts[i]);
        if (close || fill) cg.closePath();
        if (fill) {
            cg.fillPath();
        } else {
            cg.setLineWidth(s);
            cg.setLineCap(cg::LineCap::round);
            cg.setLineJoin(cg::LineJoin::round);
            cg.strokePath();
        }
    }
    // Cuts (clears) what follows out of what is drawn so far.
    template <class F> void cut(F&& f) {
        // The clear blend mode erases to transparency whatever colour is set, and it reaches
        // whatever the target already holds at those pixels, not just this symbol. Restoring the
        // state brings normal painting back for the strokes that follow.
        cg.saveGState();
        cg.setBlendMode(cg::BlendMode::clear);
        f();
        cg.restoreGState();
    }
};

// The aspect is width over height: 1.9 makes the design space 190 by 100. The drawing function
// must lay out its shapes for that width.
struct Art {
    double aspect;
    std::function<void(Pen&)> draw;
};

// Shared by the display symbols. The stand's neck spans y 14 to 30, so it touches the screen's
// lower edge and overlaps the foot, which ends at 15. Only the screen follows `fill`.
void monitor(Pen& p, bool fill) {
    p.roundRect(8, 30, 124, 66, 6, fill);
    p.fillRect(62, 14, 16, 16);
    p.roundRect(40, 6, 60, 9, 3, true);
}

void laptop(Pen& p) {
    p.roundRect(22, 30, 96, 62, 5, false);
    p.roundRect(4, 14, 132, 12, 4, true);
}

const std::map<std::string, Art, std::less<>>& table() {
    // Built once, on first use, and then shared; the returned reference stays valid for the life
    // of the program, which lets callers compare iterators from separate calls.
    static const std::map<std::string, Art, std::less<>> t = {
        {"circle.fill", {1, [](Pen& p) { p.fillCircle(50, 50, 46); }}},
        {"xmark.circle.fill", {1, [](Pen& p) {
             p.fillCircle(50, 50, 46);
             p.cut([&] { p.line(34, 34, 66, 66, 9); p.line(34, 66, 66, 34, 9); });
         }}},
        {"info.circle.fill", {1, [](Pen& p) {
             p.fillCircle(50, 50, 46);
             p.cut([&] { p.fillCircle(50, 72, 6); p.fillRect(44, 22, 12, 38); });
         }}},
        {"hand.raised.slash.fill", {1, [](Pen& p) {
             p.roundRect(28, 8, 48, 52, 16, true);
             // The offset from 1.5 makes the middle fingers longest: heights 31, 37, 37 and 31. At
             // a pitch of 12.5 they span x 28 to 75.5, matching the palm below.
             for (int i = 0; i < 4; ++i) p.roundRect(28 + i * 12.5, 50, 10, 40 - std::abs(i - 1.5) * 6, 5, true);
             // Clears a band wider than the slash before drawing it, so a gap separates it from
             // the hand. At line width 8 the band is 17.6, leaving about 4.8 on either side.
             p.cut([&] { p.line(12, 94, 92, 6, p.s * 2.2); });
             p.line(14, 92, 90, 8);
         }}},
        {"gearshape.fill", {1, [](Pen& p) {
             for (int i = 0; i < 8; ++i) {
                 const double a = i * M_PI / 4;
                 // The eight teeth are thick spokes 45 degrees apart. The disc of radius 34 drawn
                 // next covers their inner ends, which start at 30.
                 p.line(50 + std::cos(a) * 30, 50 + std::sin(a) * 30, 50 + std::cos(a) * 44, 50 + std::sin(a) * 44, 14);
             }
             p.fillCircle(50, 50, 34);
             p.cut([&] { p.fillCircle(50, 50, 13); });
         }}},
        {"battery.25percent", {1.9, [](Pen& p) {
             p.roundRect(6, 22, 160, 56, 14, false);
             p.roundRect(172, 38, 10, 24, 4, true);
             // The charge starts 10 in from the shell's left edge. Its width of 36 is about a
             // quarter of the 140 left when the same margin is kept on the right.
             p.roundRect(16, 32, 36, 36, 6, true);
         }}},
        {"chevron.right", {0.6, [](Pen& p) { p.polyline({{16, 10}, {46, 50}, {16, 90}}, false); }}},
        {"wrench.and.screwdriver.fill", {1, [](Pen& p) {
             p.line(16, 16, 78, 78, 14);
             p.fillCircle(80, 80, 16);
             // The cleared circle sits off centre, reaching about 19 from the head's middle
             // against a radius of 16, so it breaks through the rim and opens the jaw.
             p.cut([&] { p.fillCircle(88, 88, 8); });
             p.line(84, 16, 30, 70, 10);
             p.roundRect(14, 70, 22, 22, 6, true);
         }}},
        {"square.grid.3x3.fill", {1, [](Pen& p) {
             // Tiles of 24 at a pitch of 32 leave gaps of 8 and span 6 to 94.
             for (int r = 0; r < 3; ++r)
                 for (int c = 0; c < 3; ++c) p.roundRect(6 + c * 32, 6 + r * 32, 24, 24, 5, true);
         }}},
        {"square.grid.2x2.fill", {1, [](Pen& p) {
             for (int r = 0; r < 2; ++r)
                 for (int c = 0; c < 2; ++c) p.roundRect(8 + c * 46, 8 + r * 46, 38, 38, 8, true);
         }}},
        {"rectangle.on.rectangle", {1.25, [](Pen& p) {
             p.roundRect(30, 8, 90, 62, 8, false);
             // Only the left and top edges of the rear rectangle are drawn, as the front one would
             // hide the rest.
             p.polyline({{8, 30}, {8, 92}, {98, 92}}, false);
         }}},
        {"questionmark.video.fill", {1.5, [](Pen& p) {
             p.roundRect(6, 18, 100, 64, 14, true);
             p.polyline({{112, 50}, {144, 76}, {144, 24}}, true);
             p.cut([&] { p.strokeCircle(56, 58, 10); p.fillCircle(56, 30, 5); });
         }}},
        {"moon.fill", {1, [](Pen& p) {
             p.fillCircle(50, 50, 44);
             // The cleared disc is shifted to the upper right, leaving a crescent about 33 thick
             // at the lower left.
             p.cut([&] { p.fillCircle(72, 66, 38); });
         }}},
        {"megaphone.fill", {1.2, [](Pen& p) {
             p.polyline({{10, 38}, {10, 64}, {30, 64}, {100, 94}, {100, 8}, {30, 38}}, true);
             p.roundRect(30, 8, 16, 30, 5, true);
         }}},
        {"ladybug.fill", {1, [](Pen& p) {
             p.fillCircle(50, 44, 38);
             p.fillCircle(50, 86, 12);
             p.cut([&] { p.line(50, 8, 50, 80, 4); });
         }}},
        {"envelope.fill", {1.35, [](Pen& p) {
             p.roundRect(6, 14, 123, 74, 10, true);
             p.cut([&] { p.polyline({{12, 84}, {67, 44}, {122, 84}}, false); });
         }}},
        {"doc.text.fill", {0.8, [](Pen& p) {
             p.polyline({{6, 4}, {6, 96}, {52, 96}, {74, 74}, {74, 4}}, true);
             p.cut([&] { for (int i = 0; i < 4; ++i) p.line(18, 20 + i * 14, 62, 20 + i * 14, 5); });
         }}},
        {"circle.lefthalf.filled", {1, [](Pen& p) {
             p.strokeCircle(50, 50, 44);
             p.cg.saveGState();
             // The clip limits the second circle to the left half. It has to be undone by the
             // restore, or it would also cut off later shapes.
             p.cg.clip(cg::Rect(0, 0, 50, 100));
             p.fillCircle(50, 50, 44);
             p.cg.restoreGState();
         }}},
        {"bubble.left.and.bubble.right.fill", {1.3, [](Pen& p) {
             p.roundRect(4, 40, 76, 52, 24, true);
             p.polyline({{14, 48}, {8, 30}, {34, 44}}, true);
             p.roundRect(50, 8, 76, 52, 24, true);
             p.polyline({{116, 16}, {124, 0}, {98, 12}}, true);
         }}},
        {"arrow.up.forward.app.fill", {1, [](Pen& p) {
             p.roundRect(6, 6, 88, 88, 22, true);
             p.cut([&] { p.line(34, 34, 66, 66, 9); p.polyline({{42, 68}, {68, 68}, {68, 42}}, false); });
         }}},
        {"plus", {1, [](Pen& p) { p.line(50, 10, 50, 90); p.line(10, 50, 90, 50); }}},
        {"checkmark", {1.1, [](Pen& p) { p.polyline({{10, 48}, {40, 16}, {100, 86}}, false); }}},
        {"sparkles", {1, [](Pen& p) {
             auto star = [&](double cx, double cy, double r) {
                 // The four inner corners lie 0.28 of the radius from the centre on both axes; a
                 // smaller factor gives thinner points.
                 const double k = r * 0.28;
                 p.polyline({{cx, cy + r}, {cx + k, cy + k}, {cx + r, cy}, {cx + k, cy - k}, {cx, cy - r}, {cx - k, cy - k},
                             {cx - r, cy}, {cx - k, cy + k}}, true);
             };
             star(40, 44, 38);
             star(78, 80, 18);
             star(82, 22, 12);
         }}},
        {"arrow.up", {0.8, [](Pen& p) { p.line(40, 8, 40, 90); p.polyline({{10, 58}, {40, 90}, {70, 58}}, false); }}},
        {"app.dashed", {1, [](Pen& p) {
             p.cg.setLineDash(0, {10, 8});
             p.roundRect(8, 8, 84, 84, 22, false);
             // An empty pattern returns the pen to solid lines.
             p.cg.setLineDash(0, {});
         }}},
        {"magnifyingglass", {1, [](Pen& p) { p.strokeCircle(42, 58, 30); p.line(64, 36, 92, 8, p.s * 1.4); }}},
        {"display", {1.4, [](Pen& p) { monitor(p, false); }}},
        {"desktopcomputer", {1.4, [](Pen& p) { monitor(p, false); p.fillRect(18, 40, 104, 46); }}},
        {"laptopcomputer", {1.4, [](Pen& p) { laptop(p); }}},
        {"macbook", {1.4, [](Pen& p) { laptop(p); p.fillRect(60, 84, 20, 6); }}},
        {"macbook.gen1", {1.4, [](Pen& p) { laptop(p); p.fillRect(30, 38, 80, 46); }}},
        // Bundled with the application rather than the system.
        {"searchbar.grid.3x2", {1.2, [](Pen& p) {
             // The field spans x 6 to 114 in a space 120 wide. The tiles below it reach y 66, ten
             // short of its lower edge at 76.
             p.roundRect(6, 76, 108, 18, 9, true);
             for (int r = 0; r < 2; ++r)
                 for (int c = 0; c < 3; ++c) p.roundRect(10 + c * 36, 8 + r * 32, 28, 26, 6, true);
         }}},
        {"searchbar.grid.large", {1.2, [](Pen& p) {
             p.roundRect(6, 76, 108, 18, 9, true);
             for (int c = 0; c < 2; ++c) p.roundRect(10 + c * 54, 8, 46, 60, 10, true);
         }}},
        {"discord", {1.3, [](Pen& p) {
             p.roundRect(6, 14, 118, 72, 30, true);
             p.cut([&] { p.fillCircle(44, 50, 10); p.fillCircle(86, 50, 10); });
         }}},
        {"display.pointer", {1.4, [](Pen& p) {
             monitor(p, false);
             // A solid pointer inside the outlined screen, which is why the monitor is drawn
             // unfilled.
             p.polyline({{60, 84}, {60, 46}, {70, 56}, {80, 40}, {86, 44}, {76, 60}, {90, 62}}, true);
         }}},
        {"display.dock", {1.4, [](Pen& p) { monitor(p, false); p.roundRect(34, 38, 72, 12, 4, true); }}},
    };
    return t;
}

} // namespace

bool has(const std::string& name) { return table().count(name) > 0; }

double aspect(const std::string& name) {
    auto it = table().find(name);
    // Unknown names report a square shape; has() tells them apart from symbols that really are
    // square.
    return it == table().end() ? 1 : it->second.aspect;
}

std::vector<std::string> names() {
    std::vector<std::string> out;
    // The map is ordered by key, so the names come out sorted.
    for (auto& [k, v] : table()) out.push_back(k);
    return out;
}

void draw(const std::string& name, cg::Context& cg, const cg::Rect& box, std::shared_ptr<const cg::Color> color, double weight) {
    auto it = table().find(name);
    // An unknown name draws nothing and leaves the context untouched.
    if (it == table().end()) return;
    cg.saveGState();
    cg.translateBy(box.minX(), box.minY());
    // The axes scale separately, so a box with another ratio stretches the symbol. With aspect 1.9
    // a 38 by 20 box gives 0.2 both ways and keeps the proportions.
    cg.scaleBy(box.width() / (100 * it->second.aspect), box.height() / 100);
    cg.setFillColor(color);
    cg.setStrokeColor(color);
    // Weight 0 gives a line of 8 and weight 0.5 one of 11. These are design units, scaled with the
    // box: in a box 20 high, 8 becomes 1.6.
    Pen pen{cg, 8 + weight * 6};
    it->second.draw(pen);
    cg.restoreGState();
}

} // namespace ns::symbolart
