/*
 * Shows release notes as collapsible sections in a scroll view whose edges blur and fade where
 * more content lies beyond them. The set of expanded headings decides which sections are built
 * open; toggle() then keeps that set, the header and the section's shown row count in step. Layout
 * runs from the scroll frame to the sections to the edges, because each stage reads sizes set by
 * the one before. Edge strength comes from the scroll position and the document height.
 */
#include "Updates/UpdateChangelogView.h"

#include "AppKit/AnimationContext.h"
#include "AppKit/ClipView.h"
#include "AppKit/Font.h"
#include "AppKit/StringDrawing.h"
#include "QuartzCore/Transaction.h"
#include "Updates/UpdateKit.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {
// Height of the blur strips and of the fades in the mask, which have to cover the same band;
// initialExpanded also keeps this much free at the bottom.
constexpr double edgeZone = 28;

std::shared_ptr<ca::MediaTimingFunction> toggleCurve() { return ca::MediaTimingFunction::make(0.2, 0.9, 0.3, 1); }
}

std::shared_ptr<UpdateChangelogView> UpdateChangelogView::make(std::optional<UpdateReleaseNotes> n, double h) {
    auto v = std::make_shared<UpdateChangelogView>(std::move(n), h);
    // Kept out of the constructor because setUp takes weak pointers to this view, which need a
    // shared owner to exist already.
    v->setUp();
    return v;
}

UpdateChangelogView::UpdateChangelogView(std::optional<UpdateReleaseNotes> n, double h)
    : notes(std::move(n)), height(h) {}

UpdateChangelogView::~UpdateChangelogView() {
    // The notification center keeps a block observer registered until it is removed.
    if (scrollObserver_) ns::NotificationCenter::defaultCenter()->removeObserver(scrollObserver_);
}

void UpdateChangelogView::setUp() {
    scroll = std::make_shared<ns::ScrollView>();
    document = std::make_shared<KitFlippedView>();
    topBlur = UpdateScrollEdgeBlur::make(true);
    bottomBlur = UpdateScrollEdgeBlur::make(false);
    topBlur->setAccessibilityElement(false);
    bottomBlur->setAccessibilityElement(false);
    mask = ca::Layer::make();
    topFade = ca::GradientLayer::make();
    middle = ca::Layer::make();
    bottomFade = ca::GradientLayer::make();

    scroll->setDocumentView(document);
    scroll->setDrawsBackground(false);
    scroll->setHasVerticalScroller(true);
    scroll->setAutohidesScrollers(true);
    scroll->setScrollerStyle(ns::ScrollerStyle::overlay);
    // Scrolling moves the clip view's bounds origin, and it posts that change only with this flag
    // on; the observer below depends on it.
    scroll->contentView()->postsBoundsChangedNotifications = true;
    scroll->setWantsLayer(true);
    addSubview(scroll);
    addSubview(topBlur);
    addSubview(bottomBlur);

    for (auto& l : std::vector<std::shared_ptr<ca::Layer>>{topFade, middle, bottomFade}) {
        // Null actions stop these layers from animating such changes by themselves.
        l->setActions({{"bounds", nullptr}, {"position", nullptr}, {"colors", nullptr}});
        mask->addSublayer(l);
    }
    middle->setBackgroundColor(kitColor(0, 0, 0, 1));
    // The mask sits on the scroll view's layer only, so the blur strips, which are siblings, are
    // not faded with the content.
    scroll->layer()->setMask(mask);

    std::weak_ptr<UpdateChangelogView> weak = std::static_pointer_cast<UpdateChangelogView>(self());
    scrollObserver_ = ns::NotificationCenter::defaultCenter()->addObserver(
        std::string("NSViewBoundsDidChangeNotification"), scroll->contentView(), std::nullopt,
        [weak](const ns::Notification&) {
            if (auto v = weak.lock()) v->scrolled();
        });
    // Has to come before rebuildSections, which reads the expanded set to decide which sections
    // start open.
    resetExpanded();
    rebuildSections();
}

double UpdateChangelogView::estimate(const std::string& note) {
    ct::Attributes attributes;
    attributes.font = ns::Font::systemFont(ns::Font::systemFontSize())->ctFont();
    const cg::Rect r = ns::boundingRect(ct::AttributedString(note, attributes), {412, 0},
                                        ns::stringdrawingoption::usesLineFragmentOrigin | ns::stringdrawingoption::usesFontLeading);
    // An approximate row height used only to choose the sections open at first; a text height of
    // 15.3 counts as 16 + 21 = 37.
    return std::ceil(r.height()) + 21;
}

// Opens sections from the top for as long as the next one can show its first note above the bottom
// edge zone. With h 300 the limit is 272. Given sections of two, one and one notes at 37 each, y
// is 134 after the first and 221 after the second; the third would need 271 + 37 = 308 and stays
// closed.
std::set<std::string> UpdateChangelogView::initialExpanded(const std::vector<UpdateReleaseNotes::Section>& list, double h) {
    const double limit = h - edgeZone;
    double y = 10;
    std::set<std::string> result;
    for (auto& s : list) {
        std::vector<double> estimates;
        for (auto& n : s.notes) estimates.push_back(estimate(n));
        y += 10 + 40;
        // The first section opens however long it is, so the view does not start with headers
        // alone. The first misfit ends the search, even if a shorter section follows.
        if (!result.empty() && y + (estimates.empty() ? 0 : estimates[0]) > limit) break;
        result.insert(s.heading);
        for (double e : estimates) y += e;
        if (y > h) break;
    }
    return result;
}

// Changes only the set; sections already built keep their state until rebuildSections runs.
void UpdateChangelogView::resetExpanded() {
    expanded = initialExpanded(notes ? notes->sections : std::vector<UpdateReleaseNotes::Section>{}, height);
}

void UpdateChangelogView::rebuildSections() {
    for (auto& s : sections) s.view->removeFromSuperview();
    std::vector<Section> made;
    if (notes)
        for (auto& s : notes->sections) made.push_back(makeSection(s));
    sections = std::move(made);
    setNeedsLayout(true);
}

UpdateChangelogView::Section UpdateChangelogView::makeSection(const UpdateReleaseNotes::Section& section) {
    const UpdateSectionStyle style(section.heading);
    const bool open = expanded.count(section.heading) > 0;
    auto header = UpdateSectionHeader::make(style, section.notes.size(), open);
    std::weak_ptr<UpdateChangelogView> weak = std::static_pointer_cast<UpdateChangelogView>(self());
    // The header belongs to a section this view holds, so a strong pointer here would form a cycle
    // and keep both alive.
    header->onClick = [weak, heading = section.heading] {
        if (auto v = weak.lock()) v->toggle(heading);
    };
    std::vector<std::shared_ptr<KitRow>> rows{KitRow::make(header)};
    for (auto& note : section.notes) rows.push_back(KitRow::make(UpdateNoteLine::make(note, style.bullet)));
    auto view = KitSection::make(rows);
    // Row 0 is the header, so a closed section shows one row and the loops over notes start at 1.
    view->shown = open ? rows.size() : 1;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        rows[i]->setAlphaValue(open ? 1 : 0);
        rows[i]->setHidden(!open);
    }
    document->addSubview(view);
    return {section.heading, view, header};
}

void UpdateChangelogView::toggle(const std::string& heading) {
    auto it = std::find_if(sections.begin(), sections.end(), [&](const Section& s) { return s.id == heading; });
    if (it == sections.end()) return;
    // The copy keeps the section's view and header alive through the layout and animation below.
    const Section section = *it;
    const bool wasOpen = expanded.count(heading) > 0;
    if (wasOpen) expanded.erase(heading);
    else expanded.insert(heading);
    // Taken before the row count changes; reveal needs the old position and growth is measured
    // from the old height.
    const double t = section.view->frame().minY(), h0 = section.view->frame().height();
    const auto& rows = section.view->rows();
    section.header->expanded = !wasOpen;
    section.header->applyExpanded(true);
    if (wasOpen) {
        section.view->shown = 1;
    } else {
        section.view->shown = rows.size();
        // The rows still have alpha 0, so unhiding them shows nothing until the fade starts.
        // Laying them out before the animation group gives them their places first, so they need
        // not slide in from elsewhere.
        for (std::size_t i = 1; i < rows.size(); ++i) rows[i]->setHidden(false);
        section.view->layoutSubtreeIfNeeded();
    }
    std::weak_ptr<UpdateChangelogView> weak = std::static_pointer_cast<UpdateChangelogView>(self());
    ns::AnimationContext::runAnimationGroup(
        [&](ns::AnimationContext& context) {
            context.setDuration(toggleDuration);
            context.setTimingFunction(toggleCurve());
            // Lets the plain setFrame calls in layoutSections animate, so the sections below glide
            // along with the fade.
            context.setAllowsImplicitAnimation(true);
            for (std::size_t i = 1; i < rows.size(); ++i) rows[i]->animator().setAlphaValue(wasOpen ? 0 : 1);
            layoutSections();
            if (!wasOpen) reveal(t, std::max(section.view->frame().height() - h0, 0.0));
        },
        // Weak: the completion lives in the rows' own animations until they end.
        [weak, sectionView = std::weak_ptr<KitSection>(section.view), heading, wasOpen] {
            auto v = weak.lock();
            auto s = sectionView.lock();
            // Hides rows only after a close has faded out. If the section was reopened meanwhile,
            // its heading is back in the set and the rows must stay visible.
            if (!v || !s || !wasOpen || v->expanded.count(heading)) return;
            for (std::size_t i = 1; i < s->rows().size(); ++i) s->rows()[i]->setHidden(true);
        });
}

void UpdateChangelogView::layoutSections() {
    const double W = bounds().width(), H = bounds().height();
    double y = 20;
    for (auto& s : sections) {
        const double h = s.view->heightForWidth(W - 40);
        s.view->setFrame({20, y, W - 40, h});
        s.view->layoutSubtreeIfNeeded();
        // Called directly so that the rows are placed even when the section is not marked as
        // needing layout.
        s.view->layout();
        y += h + 10;
    }
    // The loop leaves a gap of 10 after the last section, which is swapped for a bottom margin of
    // 20. Heights 20 and 100 take y from 20 to 50 to 160, giving 170.
    const double content = sections.empty() ? 40 : y - 10 + 20;
    document->setFrame({0, 0, W, std::max(content, H)});
}

// Scrolls down just far enough to show the opened notes; call it after layoutSections, since it
// reads the new document height. The smallest target wins: keep 30 points above the header, bring
// the new end into view, or stop at the document's end. With top 200, growth 150, a visible height
// of 300 and a document of 600, these are 170, 120 and 300, so it goes to 120.
void UpdateChangelogView::reveal(double top, double growth) {
    auto clip = scroll->contentView();
    const cg::Rect b = clip->bounds();
    const double v = b.height(), y0 = b.minY(), d = document->frame().height();
    const double target = std::min({top - 30, top + growth + 70 - v, d - v});
    // Never scrolls back up, and ignores moves of half a point or less.
    if (target > y0 + 0.5) clip->animator().setBoundsOrigin({b.minX(), target});
}

void UpdateChangelogView::layout() {
    ns::View::layout();
    const double W = bounds().width(), H = bounds().height();
    scroll->setFrame(bounds());
    layoutSections();
    topBlur->setFrame({0, 0, W, edgeZone});
    bottomBlur->setFrame({0, H - edgeZone, W, edgeZone});
    topBlur->layout();
    bottomBlur->layout();
    updateEdges();
}

void UpdateChangelogView::updateEdges() {
    auto clip = scroll->contentView();
    const cg::Rect b = clip->bounds();
    const double y0 = b.minY(), v = b.height(), d = document->frame().height();
    auto step = [](double amount) {
        if (!(amount > 0)) return 0.0;
        // Rounds to steps of 0.05, so small scroll moves often give equal values and skip the mask
        // update below. An offset of 8 is 0.286 of the zone and becomes 0.3.
        return std::round(std::min(amount, 1.0) * 20) / 20;
    };
    const Edges now{step(y0 / edgeZone), step((d - v - y0) / edgeZone)};
    topBlur->setAlphaValue(now.top);
    bottomBlur->setAlphaValue(now.bottom);
    const double W = bounds().width(), H = bounds().height();
    // The size is compared too, because a resize has to move the mask layers even when both
    // amounts stay the same.
    if (now == edges && mask->bounds().size == bounds().size) return;
    edges = now;
    ca::Transaction::begin();
    ca::Transaction::setDisableActions(true);
    mask->setFrame({0, 0, W, H});
    topFade->setFrame({0, 0, W, edgeZone});
    // In a view lower than both zones together, 56 points, the middle shrinks to nothing instead
    // of going negative.
    middle->setFrame({0, edgeZone, W, std::max(H - 2 * edgeZone, 0.0)});
    bottomFade->setFrame({0, H - edgeZone, W, edgeZone});
    topFade->setColors(fadeColors(now.top));
    auto bottom = fadeColors(now.bottom);
    // The colours run from the outer edge inward, and at the bottom the outer edge comes last.
    std::reverse(bottom.begin(), bottom.end());
    bottomFade->setColors(bottom);
    for (auto& g : {topFade, bottomFade}) g->setLocations({0, 0.25, 0.5, 0.75, 1});
    ca::Transaction::commit();
}

} // namespace corvane
