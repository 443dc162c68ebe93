/*
 * Measures and draws attributed strings by building a throwaway text system for each call. lay()
 * joins storage, layout manager and container; the measuring functions read the resulting
 * geometry, and the drawing functions pass the system to drawTopLeft, which copes with flipped and
 * unflipped contexts. Nothing is cached between calls.
 */
#include "AppKit/StringDrawing.h"

#include "AppKit/GraphicsContext.h"
#include "AppKit/LayoutManager.h"
#include "AppKit/TextContainer.h"
#include "AppKit/TextStorage.h"
#include "CoreGraphics/Context.h"

namespace ns {

namespace {

struct System {
    std::shared_ptr<TextStorage> storage;
    std::shared_ptr<LayoutManager> layout;
    std::shared_ptr<TextContainer> container;
};

// A width of 0 or less means no wrapping. With maxLines at 0 the line count is unlimited.
System lay(const ct::AttributedString& s, cg::Float width, std::size_t maxLines = 0) {
    System t{TextStorage::make(s), LayoutManager::make(),
             TextContainer::make({width > 0 ? width : TextContainer::unbounded, TextContainer::unbounded})};
    t.container->setLineFragmentPadding(0);
    t.container->setMaximumNumberOfLines(maxLines);
    t.layout->addTextContainer(t.container);
    t.storage->addLayoutManager(t.layout);
    return t;
}

void drawTopLeft(System& t, cg::Point at, cg::Float height) {
    auto gc = GraphicsContext::current();
    if (!gc) return;
    cg::Context& cg = gc->cgContext();
    const long glyphs = t.layout->numberOfGlyphs();
    if (gc->isFlipped()) {
        t.layout->drawGlyphs({0, glyphs}, at);
        return;
    }
    // The layout is flipped: draw it upside down around the text's box.
    cg.saveGState();
    // Moves the origin to the text's top edge and turns y downwards: layout y 0 lands on at.y +
    // height, and layout y equal to height lands on at.y. The height passed in thus decides where
    // the first line sits.
    cg.translateBy(at.x, at.y + height);
    cg.scaleBy(1, -1);
    // The wrapper shares the same drawing context but reports itself flipped, matching the
    // transform just applied.
    auto flipped = GraphicsContext::make(gc->sharedCGContext(), true);
    GraphicsContext::with(flipped, [&] { t.layout->drawGlyphs({0, glyphs}, {0, 0}); });
    cg.restoreGState();
}

} // namespace

void fillForegroundColor(ct::AttributedString& s, const std::shared_ptr<const cg::Color>& color) {
    const auto runs = s.runs();
    for (auto& run : runs)
        if (!run.attributes.foregroundColor) s.setForegroundColor(run.range, color);
}

void setAlignment(ct::AttributedString& s, ct::TextAlignment alignment) {
    const auto runs = s.runs();
    for (auto& run : runs) {
        // Starts from the run's own paragraph style so that its other settings survive the change
        // of alignment.
        ct::ParagraphStyle p = run.attributes.paragraphStyle.value_or(ct::ParagraphStyle{});
        p.alignment = alignment;
        s.setParagraphStyle(run.range, p);
    }
}

cg::Size size(const ct::AttributedString& s) {
    auto t = lay(s, 0);
    const cg::Rect used = t.layout->usedRectForTextContainer(*t.container);
    return used.size;
}

cg::Rect boundingRect(const ct::AttributedString& s, cg::Size size, unsigned options) {
    if (options & stringdrawingoption::usesLineFragmentOrigin) {
        auto t = lay(s, size.width);
        const cg::Rect used = t.layout->usedRectForTextContainer(*t.container);
        return {0, 0, used.size.width, used.size.height};
    }
    auto t = lay(s, 0, 1);
    const auto& fragments = t.layout->lineFragments();
    if (fragments.empty()) return cg::Rect::zero();
    const auto& f = fragments.front();
    return {0, -(f.rect.size.height - f.baseline), f.usedRect.size.width, f.rect.size.height};
}

void draw(const ct::AttributedString& s, cg::Point at) {
    auto t = lay(s, 0);
    drawTopLeft(t, at, t.layout->usedRectForTextContainer(*t.container).size.height);
}

void draw(const ct::AttributedString& s, const cg::Rect& in) {
    auto gc = GraphicsContext::current();
    if (!gc) return;
    auto t = lay(s, in.size.width);
    t.container->setSize({in.size.width, in.size.height});
    gc->cgContext().saveGState();
    gc->cgContext().clip(in);
    // Both choices hand over the rectangle's origin; passing its full height puts the first line
    // at the top edge in an unflipped context too.
    drawTopLeft(t, gc->isFlipped() ? in.origin : cg::Point{in.origin.x, in.maxY() - in.size.height},
                in.size.height);
    gc->cgContext().restoreGState();
}

} // namespace ns
