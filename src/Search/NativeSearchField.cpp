/*
 * Lays out and draws a borderless search field on the pill's geometry, and supplies the editor
 * used while typing. The cell starts from the platform's rectangles and shifts them with
 * `SearchPill`'s formulas; when bezeled, or when a font or image it needs is absent, it keeps the
 * platform's result. The magnifier is placed by its visible ink, whose measurement is cached in
 * the cell. Before each editing session the cell switches off the editor's writing aids. The field
 * itself adds the inert switch and reports when it has gained the keyboard.
 */
#include "Search/NativeSearchField.h"

#include "AppKit/Control.h"
#include "AppKit/Font.h"
#include "AppKit/GraphicsContext.h"
#include "AppKit/Image.h"
#include "AppKit/LayoutManager.h"
#include "AppKit/TextContainer.h"
#include "AppKit/TextStorage.h"
#include "AppKit/Window.h"
#include "CoreGraphics/Context.h"
#include "Platform/GlyphInk.h"
#include "Search/SearchPill.h"

#include <algorithm>
#include <limits>

namespace corvane {

namespace {

// The gap the text keeps from the magnifier's slot: the line fragment's padding.
constexpr double textPadding = 2;
// The text input trait that means "no".
constexpr std::int64_t inlinePredictionsOff = 1;

// Nothing checks, corrects, substitutes or predicts while the pill is typed in: a search is
// no prose.
void prepare(const std::shared_ptr<ns::TextView>& editor)
{
    // An absent editor is passed over here, and the callers still go on to the base.
    if (!editor)
        return;
    editor->isContinuousSpellCheckingEnabled = false;
    editor->isGrammarCheckingEnabled = false;
    editor->isAutomaticSpellingCorrectionEnabled = false;
    editor->isAutomaticTextReplacementEnabled = false;
    editor->isAutomaticQuoteSubstitutionEnabled = false;
    editor->isAutomaticDashSubstitutionEnabled = false;
    editor->isAutomaticTextCompletionEnabled = false;
    editor->inlinePredictionType = inlinePredictionsOff;
}

} // namespace

// Field editor --------------------------------------------------------------------------

PillFieldEditor::PillFieldEditor(cg::Rect frame, const std::shared_ptr<ns::TextContainer>& container)
    : ns::TextView(frame, container)
{
}

void PillFieldEditor::draw(const cg::Rect& dirtyRect)
{
    // Has to come before the base call, which draws the glyphs on this same context.
    if (auto gc = ns::GraphicsContext::current())
        gc->cgContext().setAllowsFontSmoothing(false);
    ns::TextView::draw(dirtyRect);
}

// Cell ----------------------------------------------------------------------------------

double NativeSearchFieldCell::scale(bool raised) const
{
    const auto view = controlView();
    const auto win = view ? view->window() : nullptr;
    // `raised` matters only for scales below 1: a scale of 0.5 comes back as 1 when raised and as
    // 0.5 otherwise.
    if (!win)
        return 2;
    const double s = win->backingScaleFactor();
    return raised ? std::max(s, 1.0) : s;
}

bool NativeSearchFieldCell::rightToLeft() const
{
    // Without a control view the layout counts as left to right.
    const auto control = std::dynamic_pointer_cast<ns::Control>(controlView());
    return control && control->userInterfaceLayoutDirection() == ns::UserInterfaceLayoutDirection::rightToLeft;
}

cg::Rect NativeSearchFieldCell::fitVertically(const cg::Rect& r, const cg::Rect& b) const
{
    const auto f = font();
    if (isBezeled() || !f)
        return r;
    // The first sum is the height of a line. The descender is negative, so subtracting it adds: 12
    // - (-3) + 0 gives 15. `b` is the cell's full bounds, `r` the rectangle to be fitted within
    // it.
    return SearchPill::fitText(r, b, f->ascender() - f->descender() + f->leading(),
                               ns::LayoutManager::defaultBaselineOffset(*f), f->capHeight(), scale(true));
}

cg::Rect NativeSearchFieldCell::searchTextRect(const cg::Rect& b) const
{
    cg::Rect r = ns::SearchFieldCell::searchTextRect(b);
    if (isBezeled())
        return r;
    if (!rightToLeft())
        if (const auto f = font()) {
            // Moves only the left edge and keeps the right one: a rectangle from 30 to 200 with a
            // new left edge at 40 becomes 160 wide. Past the right edge the width stops at 0. A
            // right-to-left field skips this and is fitted vertically only.
            const double x = SearchPill::textMinX(SearchPill::capCentreX(b), f->pointSize(), textPadding, scale(true));
            r = {x, r.minY(), std::max(r.maxX() - x, 0.0), r.height()};
        }
    return fitVertically(r, b);
}

cg::Rect NativeSearchFieldCell::drawingRect(const cg::Rect& b) const
{
    // Uses the same fit as `searchTextRect`, so that the two agree on the text's height.
    return fitVertically(ns::SearchFieldCell::drawingRect(b), b);
}

cg::Rect NativeSearchFieldCell::searchButtonRect(const cg::Rect& b) const
{
    const cg::Rect r = ns::SearchFieldCell::searchButtonRect(b);
    const auto& button = searchButtonCell();
    const auto image = button ? button->image() : nullptr;
    // Right-to-left fields keep the platform's place for the magnifier.
    if (isBezeled() || rightToLeft() || !image)
        return r;
    // Keyed by the scale as the window reports it; the placing below keeps it at 1 or more.
    const double keyScale = scale(false);
    // This is asked for repeatedly while the measuring is costly, so the result is kept until the
    // image or the scale changes. Tinting sets a new image object and so leads to a new
    // measurement. The cache is mutable because this method is const.
    if (!measured_ || measured_->image != image || measured_->scale != keyScale) {
        measured_ = Measured{image, keyScale, GlyphInk::rect(*image, keyScale)};
        ++measurements_;
    }
    // An image without ink falls back to the platform's rectangle; that result is cached too, so
    // it is not measured again on each call.
    if (!measured_->ink)
        return r;
    const cg::Point centre{SearchPill::capCentreX(b), SearchPill::glyphCentreY(b, SearchPill::glyphRise())};
    const cg::Size size = image->size();
    // The origin is chosen so that the ink, not the image box, sits on the centre, while the size
    // stays the image's own.
    return {SearchPill::pixelGlyphOrigin(size, *measured_->ink, centre, scale(true)), size};
}

cg::Rect NativeSearchFieldCell::cancelButtonRect(const cg::Rect& b) const
{
    cg::Rect r = ns::SearchFieldCell::cancelButtonRect(b);
    // Only a button in the right half is moved, so one on the left, as in a right-to-left field,
    // stays put. A centre of 370 and a width of 20 give x = 360. The bar centres its clear glyph
    // on this rectangle, so the two move together.
    if (!isBezeled() && r.midX() > b.midX())
        r.origin.x = SearchPill::cancelCentreX(b, r.width()) - r.width() / 2;
    return r;
}

void NativeSearchFieldCell::drawInterior(const cg::Rect& frame, ns::View& view)
{
    const auto gc = ns::GraphicsContext::current();
    if (!gc) {
        ns::SearchFieldCell::drawInterior(frame, view);
        return;
    }
    cg::Context& context = gc->cgContext();
    // The context is shared with whatever draws next, so the smoothing setting is undone by the
    // restore; each save needs its restore.
    context.saveGState();
    context.setShouldSmoothFonts(false);
    ns::SearchFieldCell::drawInterior(frame, view);
    context.restoreGState();
}

std::shared_ptr<ns::TextView> NativeSearchFieldCell::fieldEditorForView(ns::View& view)
{
    if (isBezeled())
        return ns::SearchFieldCell::fieldEditorForView(view);
    // Built on the first request and then reused, so each editing session of this cell gets the
    // same editor.
    if (!editor_) {
        constexpr double greatest = std::numeric_limits<double>::max();
        auto storage = ns::TextStorage::make();
        auto layout = ns::LayoutManager::make();
        auto container = ns::TextContainer::make({greatest, greatest});
        // The storage owns the layout manager, which owns the container. The editor must take the
        // storage below, or the whole chain would be freed when this method returns.
        storage->addLayoutManager(layout);
        layout->addTextContainer(container);
        editor_ = std::make_shared<PillFieldEditor>(cg::Rect{}, container);
        editor_->storage = std::move(storage);
        editor_->setFieldEditor(true);
    }
    return editor_;
}

void NativeSearchFieldCell::selectWithFrame(const cg::Rect& frame, ns::View& view,
                                            const std::shared_ptr<ns::TextView>& editor,
                                            const std::shared_ptr<ns::TextViewDelegate>& delegate, long start,
                                            long length)
{
    // Editing can start here or in `editWithFrame`, so both prepare the editor, and do so before
    // the base starts the session.
    prepare(editor);
    ns::SearchFieldCell::selectWithFrame(frame, view, editor, delegate, start, length);
}

void NativeSearchFieldCell::editWithFrame(const cg::Rect& frame, ns::View& view,
                                          const std::shared_ptr<ns::TextView>& editor,
                                          const std::shared_ptr<ns::TextViewDelegate>& delegate,
                                          const ns::Event* event)
{
    prepare(editor);
    ns::SearchFieldCell::editWithFrame(frame, view, editor, delegate, event);
}

// Field ---------------------------------------------------------------------------------

NativeSearchField::NativeSearchField(cg::Rect frame) : ns::SearchField(frame) {}

std::shared_ptr<NativeSearchFieldCell> NativeSearchField::nativeCell()
{
    // Null when the cell is of another class, so callers check the result.
    return std::dynamic_pointer_cast<NativeSearchFieldCell>(cell());
}

bool NativeSearchField::acceptsFirstResponder() const
{
    // The inert flag is tested first and can only take the keyboard away; otherwise the platform
    // decides.
    return !isInert && ns::SearchField::acceptsFirstResponder();
}

bool NativeSearchField::canBecomeKeyView() const
{
    return !isInert && ns::SearchField::canBecomeKeyView();
}

bool NativeSearchField::becomeFirstResponder()
{
    // The callback runs only once the base has accepted, so a refused focus leaves the owner
    // untold. The bar relies on this to slide its content and colour the caret.
    if (isInert || !ns::SearchField::becomeFirstResponder())
        return false;
    if (onFocus)
        onFocus();
    return true;
}

} // namespace corvane
