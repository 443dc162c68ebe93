/*
 * Lays out a text and splits its drawing between two views. build finds the link words, sets up
 * the text system, measures the result and hands the link's line rectangles to a subview; draw
 * then paints the glyphs around the link, while the subview paints the link's own through the same
 * layout manager. build must run once after construction, as make does, because draw and
 * applyColors use the objects it creates. A change of appearance replaces only the stored
 * attributes, not the measured frames.
 */
#include "Settings/SettingsLinkedText.h"

#include "AppKit/AccessibilityElement.h"
#include "AppKit/Appearance.h"
#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/LayoutManager.h"
#include "AppKit/TextContainer.h"
#include "AppKit/TextStorage.h"
#include "CoreText/AttributedString.h"
#include "Settings/SettingsInlineLink.h"

#include <cmath>

namespace corvane {

namespace {

// The UTF-16 range of the first occurrence of `words` in `text`; empty when absent.
ct::Range firstOccurrence(const std::string& text, const std::string& words) {
    if (words.empty()) return {0, 0};
    const auto at = text.find(words);
    if (at == std::string::npos) return {0, 0};
    // find counts UTF-8 bytes while the text system counts UTF-16 units, so the text before the
    // match is measured again. In "Café help" the word "help" is at byte 6 but at location 5, as
    // "é" takes two bytes and one unit.
    const ct::AttributedString before(text.substr(0, at));
    const ct::AttributedString inside(words);
    return {before.length(), inside.length()};
}

} // namespace

std::shared_ptr<SettingsLinkedText> SettingsLinkedText::make(std::string text, std::string link,
                                                             std::shared_ptr<ns::Font> font, cg::Float width,
                                                             std::function<void()> action) {
    auto view = std::make_shared<SettingsLinkedText>(std::move(text), std::move(link), std::move(font), width);
    view->build(std::move(action));
    return view;
}

SettingsLinkedText::SettingsLinkedText(std::string text, std::string link, std::shared_ptr<ns::Font> font, cg::Float width)
    : text_(std::move(text)), words_(std::move(link)), font_(font ? std::move(font) : ns::Font::systemFont(12)),
      width_(width) {}

void SettingsLinkedText::build(std::function<void()> action) {
    // Has to be known before applyColors, which colours this range.
    linkCharacters_ = firstOccurrence(text_, words_);
    storage_ = ns::TextStorage::make(ct::AttributedString(text_));
    container_ = ns::TextContainer::make({width_, ns::TextContainer::unbounded});
    container_->setLineFragmentPadding(2);
    layoutManager_ = ns::LayoutManager::make();
    layoutManager_->addTextContainer(container_);
    storage_->addLayoutManager(layoutManager_);
    // Also sets the font, so it must come before the layout is measured; otherwise the frame and
    // the link's rectangles would not fit the drawn text.
    applyColors();
    layoutManager_->ensureLayout(*container_);

    std::vector<cg::Rect> lines;
    if (linkCharacters_.length > 0) {
        linkGlyphs_ = layoutManager_->glyphRangeForCharacterRange(linkCharacters_);
        lines = layoutManager_->enclosingRectsForGlyphRange(linkGlyphs_, *container_);
    }
    const cg::Rect used = layoutManager_->usedRectForTextContainer(*container_);
    // Takes the far edges rather than the size, so that an offset of the used rectangle counts: x
    // 2 and width 97.3 give 100.
    setFrame({0, 0, std::ceil(used.maxX()), std::ceil(used.maxY())});

    // Made even when the words are absent; it then has no lines, a zero frame and no glyphs
    // callback.
    link_ = SettingsInlineLink::make(words_, std::move(lines), std::move(action));
    // Held weakly, so the callback doesn't keep the layout manager alive and draws nothing once it
    // is gone.
    std::weak_ptr<ns::LayoutManager> manager = layoutManager_;
    const ct::Range glyphs = linkGlyphs_;
    if (glyphs.length > 0)
        link_->glyphs = [manager, glyphs](cg::Point origin) {
            if (auto m = manager.lock()) m->drawGlyphs(glyphs, origin);
        };
    addSubview(link_);

    setAccessibilityElement(true);
    setAccessibilityRole(ns::accessibilityrole::staticText);
    setAccessibilityValue(ns::Any(text_));
    setAccessibilityChildren(std::vector<std::shared_ptr<objc::Object>>{link_});
}

void SettingsLinkedText::applyColors() {
    const auto appearance = effectiveAppearance();
    // The applied name starts empty, so the call in build gets through; later calls with the same
    // appearance do nothing.
    if (appearance->name() == appliedAppearance_) return;
    appliedAppearance_ = appearance->name();
    ct::Attributes plain;
    plain.font = font_->ctFont();
    plain.foregroundColor = ns::Color::labelColor()->resolved(*appearance);
    ct::AttributedString s(text_, plain);
    if (linkCharacters_.length > 0) s.setForegroundColor(linkCharacters_, ns::Color::linkColor()->resolved(*appearance));
    storage_->setAttributedString(std::move(s));
    setNeedsDisplay(true);
    // The link draws its own glyphs and needs its own redraw. It is still null during the call in
    // build.
    if (link_) link_->setNeedsDisplay(true);
}

void SettingsLinkedText::draw(const cg::Rect&) {
    const long count = layoutManager_->numberOfGlyphs();
    // For 40 glyphs with a link of 5 at 10, this draws 0 to 9 and 15 to 39. Without a link both
    // ends are 0, and the second call draws the whole text.
    const long start = std::min<long>(linkGlyphs_.location, count);
    const long end = std::min<long>(linkGlyphs_.location + linkGlyphs_.length, count);
    if (start > 0) layoutManager_->drawGlyphs({0, start}, {0, 0});
    if (end < count) layoutManager_->drawGlyphs({end, count - end}, {0, 0});
}

void SettingsLinkedText::viewDidMoveToWindow() { applyColors(); }
void SettingsLinkedText::viewDidChangeEffectiveAppearance() { applyColors(); }

} // namespace corvane
