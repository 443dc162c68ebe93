/*
 * Puts together the search pill and runs it: it stacks the views, keeps the text field's colours,
 * caret and glyphs in step with the glass, and passes each new text on to the host. Edits and the
 * field's action both end in `report`, which drops a text the host already has. `updateCentring`
 * alone changes whether the content counts as centred, and moves it by a sideways transform on the
 * content's layer, so the field's frame stays put. `layout` then corrects that offset when sizes
 * change. The glass may be absent, so the code that uses it checks for null first.
 */
#include "Search/LiquidGlassSearchBarView.h"

#include "AppKit/Appearance.h"
#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/Image.h"
#include "AppKit/StringDrawing.h"
#include "AppKit/SymbolConfiguration.h"
#include "AppKit/Window.h"
#include "Dispatch/Dispatch.h"
#include "Platform/DisplayOptions.h"
#include "Platform/GlyphInk.h"
#include "Platform/Tuning.h"
#include "QuartzCore/MediaTimingFunction.h"
#include "QuartzCore/Transaction.h"
#include "Search/SearchPill.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace corvane {

namespace {

// The gap between the magnifier's slot and the text, as the field's cell keeps it.
constexpr double textMargin = 2;
// Set as the field's action in `make` and matched by text in `performAction`; the two must stay
// the same string or the action goes past this bar.
constexpr const char* actionSelector = "searchFieldAction:";

// The tuning is a number, so it is cut at 0.5: 0.5 and above mean yes, anything lower no. The
// `Kept` object is built on the first call and reused afterwards.
bool echoesFirst()
{
    static const Tuning::Kept on("searchEchoesFirst", 1, {0, 1});
    return on.get() >= 0.5;
}

// Picks the nearer of the two plain names, so a variant of either still gets an answer. No
// appearance and no match both count as light.
bool looksDark(const std::shared_ptr<const ns::Appearance>& appearance)
{
    if (!appearance)
        return false;
    const auto match =
        appearance->bestMatch({std::string(ns::appearancename::darkAqua), std::string(ns::appearancename::aqua)});
    return match && *match == ns::appearancename::darkAqua;
}

// Gives the placeholder a font even when the field has none, since its measured width decides the
// centring.
std::shared_ptr<ns::Font> fieldFont(const ns::TextField& field)
{
    if (auto f = field.font())
        return f;
    return ns::Font::systemFont(SearchPill::fontSize());
}

// The shortest decimal that reads back to the same number, always with a fractional part.
std::string shortestDecimal(double v)
{
    // Without a precision argument `to_chars` writes the shortest text that reads back to the same
    // double, at most 24 characters, so 64 leave ample room. It adds no terminating zero, which is
    // why the string is built from the two pointers.
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, v);
    if (error != std::errc())
        return "nan";
    std::string text(buffer, end);
    // A whole number comes out bare, so 1 becomes "1.0". 0.40625 has its point and 1e+20 its
    // exponent, so both stay as they are, and infinities and NaN get no suffix.
    if (std::isfinite(v) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace

// Content view ----------------------------------------------------------------------------

std::shared_ptr<ns::View> PillContentView::hitTest(cg::Point p)
{
    // The base decides first, so a point it rejects stays rejected even while every press is
    // taken.
    auto hit = ns::View::hitTest(p);
    if (!hit)
        return nullptr;  // outside, or hidden
    // Answering with the view itself keeps the press from the field and brings it to `mouseDown`
    // below.
    return takesEveryPress ? self() : hit;
}

void PillContentView::mouseDown(const ns::Event& e)
{
    // The callback replaces the base handling; the press is not passed on as well.
    if (onMouseDown) {
        onMouseDown();
        return;
    }
    ns::View::mouseDown(e);
}

void PillContentView::viewDidChangeEffectiveAppearance()
{
    ns::View::viewDidChangeEffectiveAppearance();
    if (onAppearanceChange)
        onAppearanceChange();
}

// Set-up ----------------------------------------------------------------------------------

LiquidGlassSearchBarView::LiquidGlassSearchBarView(cg::Rect frame)
    : ns::View(frame), field_(std::make_shared<NativeSearchField>(cg::Rect{})),
      glass_(PillGlass::make(true, glassGroup)), pillContent_(std::make_shared<PillContentView>()),
      clearGlyph_(ClearGlyphView::make(SearchPill::glyphPointSize(SearchPill::fontSize())))
{
    // Without glass both host views stay null, which `layout` checks before it sets their frames.
    if (glass_) {
        underGlass_ = GlassLayerView::make(glass_->under());
        overGlass_ = GlassLayerView::make(glass_->over());
    }
}

std::shared_ptr<LiquidGlassSearchBarView> LiquidGlassSearchBarView::make(cg::Rect frame)
{
    dispatch::assertMain();
    // The wiring is done here and not in the constructor, because the delegate, the target and the
    // weak pointer all need a shared pointer that already owns the bar. The callbacks hold it
    // weakly: the bar owns the views that store them, and a strong capture would be a cycle that
    // is never freed.
    auto bar = std::make_shared<LiquidGlassSearchBarView>(frame);
    std::weak_ptr<LiquidGlassSearchBarView> weak = bar;
    bar->setWantsLayer(true);

    const auto& field = bar->field_;
    field->setControlSize(ns::ControlSize::large);
    field->setFont(ns::Font::systemFont(SearchPill::fontSize()));
    field->setFocusRingType(ns::FocusRingType::none);
    field->setBezeled(false);
    field->setDrawsBackground(false);
    field->setDelegate(bar);
    field->setTarget(bar);
    field->setAction(actionSelector);
    field->setSendsWholeSearchString(true);
    field->setAutoresizingMask(0);
    // Covers focus that arrives without `focus()`, such as by the Tab key. After `focus()` the
    // content has already left the centre, so the first call returns at once and only the caret is
    // set.
    field->onFocus = [weak] {
        if (auto b = weak.lock()) {
            b->updateCentring(true, true);
            b->refreshCaret();
        }
    };

    const auto& content = bar->pillContent_;
    content->setWantsLayer(true);
    {
        ca::ActionsOff quietly;
        content->layer()->setMasksToBounds(true);
        content->layer()->setCornerCurve("continuous");
    }
    content->onMouseDown = [weak] {
        if (auto b = weak.lock())
            b->focus();
    };
    content->onAppearanceChange = [weak] {
        if (auto b = weak.lock())
            b->refreshLook();
    };
    content->addSubview(field);

    // Later subviews lie above earlier ones, so the content and the clear glyph sit between the
    // two glass layers. The clear glyph belongs to the bar and not to the content, so the
    // content's slide does not carry it along.
    if (bar->glass_) {
        bar->addSubview(bar->underGlass_);
        bar->addSubview(content);
        bar->addSubview(bar->clearGlyph_);
        bar->addSubview(bar->overGlass_);
        bar->glass_->onVerdict = [weak] {
            if (auto b = weak.lock())
                b->applyAppearance();
        };
    } else {
        bar->addSubview(content);
        bar->addSubview(bar->clearGlyph_);
    }

    // Runs once the views are in place, as it sets the field's colours, placeholder and glyphs.
    bar->applyAppearance();
    bar->clearGlyph_->setHidden(field->stringValue().empty());
    return bar;
}

// Host operations ---------------------------------------------------------------------------

std::string LiquidGlassSearchBarView::query() const
{
    return field_->stringValue();
}

bool LiquidGlassSearchBarView::isEditing() const
{
    return field_->currentEditor() != nullptr;
}

void LiquidGlassSearchBarView::focus()
{
    // Does nothing when inert, already editing or outside a window, so a repeated call starts no
    // second slide.
    const auto win = window();
    if (isInert_ || isEditing() || !win)
        return;
    // The callbacks run below belong to the host and may drop its last reference; this one keeps
    // the bar alive until the method returns.
    auto keep = self();
    updateCentring(true, true);
    // The slide starts before the field editor is set up.
    ca::Transaction::flush();
    // If the field did not take the keyboard, the early slide is undone, but only when the query
    // is empty, as `updateCentring` works that out afresh.
    if (!win->makeFirstResponder(field_) || !isEditing())
        updateCentring(true, false);
}

void LiquidGlassSearchBarView::focusAtEnd()
{
    // When editing is already under way `focus` returns at once, and the caret still moves to the
    // end. A text of length 5 gets the empty range {5, 0}.
    focus();
    if (const auto editor = field_->currentEditor())
        editor->setSelectedRange({editor->length(), 0});
}

void LiquidGlassSearchBarView::unfocus()
{
    if (!isEditing())
        return;
    if (const auto win = window())
        win->makeFirstResponder(nullptr);
}

bool LiquidGlassSearchBarView::cancelSearch()
{
    auto keep = self();
    // Read before the text is cleared, as it is also the answer given to the caller.
    const bool hadText = !query().empty();
    unfocus();
    if (hadText) {
        field_->setStringValue("");
        clearGlyph_->setHidden(true);
        report("");
        // Slides back at once. The call queued by the end of editing then finds the state already
        // right and does nothing.
        updateCentring(true, false);
    }
    return hadText;
}

void LiquidGlassSearchBarView::reset()
{
    auto keep = self();
    unfocus();
    if (!query().empty()) {
        field_->setStringValue("");
        clearGlyph_->setHidden(true);
        report("");
    }
    // Unlike `cancelSearch` this jumps without a slide, and it runs even when there was no text to
    // clear.
    updateCentring(false, false);
}

void LiquidGlassSearchBarView::setInert(bool on)
{
    if (on == isInert_)
        return;
    isInert_ = on;
    field_->isInert = on;
    field_->setEditable(!on);
    field_->setSelectable(!on);
    field_->setRefusesFirstResponder(on);
    field_->setAccessibilityElement(!on);
    setAccessibilityElement(false);
    // When the bar stops being inert, the content goes back to following the centred state.
    pillContent_->takesEveryPress = on || isCentred_;
}

std::string LiquidGlassSearchBarView::glassSummary() const
{
    if (!glass_)
        return "none";
    std::string text = glass_->isDark ? "dark" : "light";
    // A luma of exactly 1 on light glass gives "light, luma 1.0".
    if (const auto luma = glass_->luma())
        return text + ", luma " + shortestDecimal(*luma);
    return text + ", no sample";
}

// Reporting -------------------------------------------------------------------------------

void LiquidGlassSearchBarView::report(const std::string& q)
{
    // Typing "a" reports it from the text change; pressing Return then brings "a" again through
    // the action and stops here. The stored text starts empty, so an empty first report is silent
    // too.
    if (q == toldQuery_)
        return;
    // Stored before the callback runs, so a host that causes another report of the same text from
    // inside it does not loop.
    toldQuery_ = q;
    if (onQueryChange)
        onQueryChange(q);
}

void LiquidGlassSearchBarView::echo()
{
    if (!echoesFirst())
        return;
    // The typed character reaches the screen before the host filters.
    if (const auto editor = field_->currentEditor())
        editor->displayIfNeeded();
    // The editor and the field draw first, and the flush then commits what they drew; flushed
    // earlier, it would miss the new character.
    field_->displayIfNeeded();
    ca::Transaction::flush();
}

void LiquidGlassSearchBarView::controlTextDidBeginEditing(const ns::Notification&)
{
    // The caret colour can be set only on a live editor, so it is set again when editing begins.
    refreshCaret();
}

void LiquidGlassSearchBarView::controlTextDidChange(const ns::Notification&)
{
    auto keep = self();
    const std::string text = query();
    // The glyph changes before `echo`, so it appears in the same flush as the typed character,
    // ahead of the host's work in `report`.
    clearGlyph_->setHidden(text.empty());
    echo();
    report(text);
}

void LiquidGlassSearchBarView::controlTextDidEndEditing(const ns::Notification&)
{
    // The centring depends on `isEditing`, so it is worked out on a later turn of the main queue,
    // after the change of responder has run its course. If the field has the keyboard again by
    // then, the content stays on the left. The weak pointer lets the bar go while the block waits.
    std::weak_ptr<LiquidGlassSearchBarView> weak = std::static_pointer_cast<LiquidGlassSearchBarView>(self());
    dispatch::main().async([weak] {
        if (auto b = weak.lock())
            b->updateCentring(true, false);
    });
}

void LiquidGlassSearchBarView::searchFieldAction(const std::shared_ptr<objc::Object>& sender)
{
    auto keep = self();
    const auto control = std::dynamic_pointer_cast<ns::Control>(sender);
    const std::string text = control ? control->stringValue() : query();
    clearGlyph_->setHidden(text.empty());
    echo();
    report(text);
    // Clearing the text while the field is not being edited brings no end of editing, so the slide
    // back starts here. During editing the content stays left even when empty.
    if (text.empty() && !isEditing())
        updateCentring(true, false);
}

bool LiquidGlassSearchBarView::performAction(std::string_view selector, const std::shared_ptr<objc::Object>& sender)
{
    if (selector == actionSelector) {
        searchFieldAction(sender);
        return true;
    }
    return ns::View::performAction(selector, sender);
}

// Centring --------------------------------------------------------------------------------

double LiquidGlassSearchBarView::centringOffset()
{
    // Takes the field's width from the content with the same sum as `layout`, not from the field's
    // frame. With a content width of 400 and an inset of 10, `w` is 380. No cell or no width gives
    // 0, which means no shift.
    const cg::Rect content = pillContent_->bounds();
    const double H = content.height(), p = SearchPill::inset(H);
    const double w = std::max(content.width() - 2 * p, 0.0);
    const auto cell = field_->searchFieldCell();
    if (!cell || !(w > 0))
        return 0;
    const cg::Rect box{0, 0, w, H};
    const cg::Rect text = cell->searchTextRect(box);
    const auto placeholder = field_->placeholderAttributedString();
    const double placeholderWidth = placeholder ? ns::size(*placeholder).width : 0;
    const auto font = field_->font();
    const double f = font ? font->pointSize() : SearchPill::fontSize();
    return SearchPill::centringOffset(w, SearchPill::capCentreX(box), text.minX(), placeholderWidth, f, textMargin);
}

// `leaving` moves the content left without asking about the editor, because `focus` calls this
// before one exists. Otherwise the content is centred exactly when the query is empty and nothing
// is being edited. A call that would change nothing returns early and leaves a running slide
// alone.
void LiquidGlassSearchBarView::updateCentring(bool animated, bool leaving)
{
    bool next = false;
    if (leaving) {
        if (!isCentred_)
            return;
    } else {
        next = query().empty() && !isEditing();
        if (next == isCentred_)
            return;
    }
    isCentred_ = next;
    pillContent_->takesEveryPress = next;
    const auto layer = pillContent_->layer();
    if (!layer)
        return;
    // The presentation layer holds the offset on screen at this moment. A slide from 120 to 0 that
    // is turned round at 50 therefore starts from 50 and does not jump; `m41` is the sideways part
    // of the transform.
    const auto shown = layer->presentation();
    const double current = (shown ? shown : layer)->sublayerTransform().m41;
    const double target = next ? centringOffset() : 0;
    const bool animate = animated && window() && current != target && !DisplayOptions::currentReduceMotion();

    ca::Transaction::begin();
    ca::Transaction::setDisableActions(true);
    // The layer gets its final offset at once and the slide only plays over it, so nothing springs
    // back when the animation is removed. Implicit actions are off, or the layer would add an
    // animation of its own.
    layer->setSublayerTransform(ca::Transform3D::makeTranslation(target, 0));
    if (animate) {
        auto slide = ca::BasicAnimation::make("sublayerTransform.translation.x");
        slide->setFromValue(ns::Any::of(current));
        slide->setToValue(ns::Any::of(target));
        slide->setDuration(slideDuration);
        slide->setTimingFunction(ca::MediaTimingFunction::easeInEaseOut());
        slide->setFillMode(ca::FillMode::backwards);
        // Adding under the same key replaces a slide that is still running.
        layer->add(slide, slideKey);
        lastSlide_ = slide;
    } else {
        // A slide left over from before would go on covering the offset just set.
        layer->removeAnimation(slideKey);
        lastSlide_.reset();
    }
    ca::Transaction::commit();
    // Sent after the commit and only for a real slide, not for a jump.
    if (animate && onSlide)
        onSlide(slideDuration);
}

void LiquidGlassSearchBarView::settleTranslation()
{
    const auto layer = pillContent_->layer();
    if (!layer)
        return;
    // Changes the offset without touching `isCentred_`, for when the size, font or placeholder
    // changed the distance. It looks at the layer's own value, not the one on screen, so a running
    // slide does not count as a difference.
    const double target = isCentred_ ? centringOffset() : 0;
    if (layer->sublayerTransform().m41 == target)
        return;
    ca::ActionsOff quietly;
    layer->setSublayerTransform(ca::Transform3D::makeTranslation(target, 0));
}

// Layout ----------------------------------------------------------------------------------

double LiquidGlassSearchBarView::scale() const
{
    if (pixelScale)
        return *pixelScale;
    const auto win = window();
    return win ? win->backingScaleFactor() : 2;
}

std::shared_ptr<ns::View> LiquidGlassSearchBarView::hitTest(cg::Point p)
{
    // An inert bar lets presses through to whatever lies behind it.
    if (isInert_)
        return nullptr;
    return ns::View::hitTest(p);
}

void LiquidGlassSearchBarView::layout()
{
    ns::View::layout();
    const cg::Rect b = bounds();
    {
        ca::ActionsOff quietly;
        if (underGlass_)
            underGlass_->setFrame(b);
        if (overGlass_)
            overGlass_->setFrame(b);
        pillContent_->setFrame(b);
        // Half the height makes the ends full half circles: 20 for a height of 40.
        if (const auto layer = pillContent_->layer())
            layer->setCornerRadius(b.height() / 2);
    }
    const double s = scale();
    if (glass_)
        glass_->layout(b.size, s);
    const cg::Rect content = pillContent_->bounds();
    const double i = SearchPill::inset(content.height());
    // The inset is taken off both sides; a pill narrower than two insets gives the field a width
    // of 0, not a negative one.
    field_->setFrame({i, 0, std::max(content.width() - 2 * i, 0.0), content.height()});
    settleTranslation();
    // Comes after the field has its frame, because the glyph is placed from the field's bounds.
    placeClearGlyph(s);
}

void LiquidGlassSearchBarView::viewDidChangeBackingProperties()
{
    ns::View::viewDidChangeBackingProperties();
    // A new layout hands the new pixel scale to the glass and to the clear glyph.
    setNeedsLayout(true);
}

void LiquidGlassSearchBarView::placeClearGlyph(double s)
{
    const auto cell = field_->nativeCell();
    const auto& symbol = clearGlyph_->symbol();
    if (!cell || !symbol)
        return;
    const cg::Rect b = field_->bounds();
    const cg::Rect r = cell->cancelButtonRect(b);
    // The ink is measured again only when the scale differs from the last one.
    if (!clearGlyph_->measured || clearGlyph_->measured->scale != s)
        clearGlyph_->measured = ClearGlyphView::Measured{s, GlyphInk::rect(*symbol, s)};
    const cg::Size size = symbol->size();
    // With no ink found, the whole image box stands in for it.
    const cg::Rect ink = clearGlyph_->measured->ink.value_or(cg::Rect{0, 0, size.width, size.height});
    // Places the image so that the middle of its ink, not of its box, meets the middle of the
    // cancel button. Vertically the ink is measured from the image's other edge: with a height of
    // 18, an ink middle at 8, a field middle at 20 and a rise of 1, y is 20 - 1 - 10 = 9, and the
    // ink's middle lands at 9 + 10 = 19.
    const cg::Rect inField{r.midX() - ink.midX(), b.midY() - SearchPill::glyphRise() - (size.height - ink.midY()),
                           size.width, size.height};
    clearGlyph_->place(convertFrom(inField, field_.get()), s);
    clearGlyph_->draw(s);
}

// Look ------------------------------------------------------------------------------------

void LiquidGlassSearchBarView::applyAppearance()
{
    const bool dark = glass_ ? glass_->isDark : looksDark(effectiveAppearance());
    // The glass's verdict outranks the system's look here, and what the content holds inherits
    // this appearance.
    pillContent_->setAppearance(ns::Appearance::named(dark ? ns::appearancename::darkAqua : ns::appearancename::aqua));
    refreshLook();
}

void LiquidGlassSearchBarView::refreshLook()
{
    // Reads the content's appearance, which `applyAppearance` sets, not the bar's own.
    const bool dark = looksDark(pillContent_->effectiveAppearance());
    const auto colour = dark ? ns::Color::srgb(1, 1, 1, 1) : ns::Color::srgb(0, 0, 0, 1);
    field_->setTextColor(colour);
    ct::Attributes attributes;
    attributes.foregroundColor = colour->cgColor();
    attributes.font = fieldFont(*field_)->ctFont();
    field_->setPlaceholderAttributedString(ct::AttributedString(SearchPill::placeholder, attributes));
    refreshCaret();
    tintStockGlyphs(colour);
    // Last, because the new placeholder may have another width and so another centred offset.
    settleTranslation();
}

void LiquidGlassSearchBarView::refreshCaret()
{
    std::shared_ptr<ns::Color> caret;
    const auto appearance = pillContent_->effectiveAppearance();
    // The accent colour depends on the appearance it is read under, so it is turned into a fixed
    // sRGB colour while the content's appearance is current. If that conversion fails, the accent
    // is used as it is.
    const auto resolve = [&] {
        const auto accent = ns::Color::controlAccentColor();
        caret = accent->usingSRGB();
        if (!caret)
            caret = accent;
    };
    if (appearance)
        appearance->performAsCurrentDrawingAppearance(resolve);
    else
        resolve();
    if (const auto editor = field_->currentEditor())
        editor->setInsertionPointColor(caret);
}

void LiquidGlassSearchBarView::tintStockGlyphs(const std::shared_ptr<ns::Color>& colour)
{
    const auto cell = field_->searchFieldCell();
    if (!cell)
        return;
    const auto& search = cell->searchButtonCell();
    const auto& cancel = cell->cancelButtonCell();
    // Taken once, before the first tint. Read again later, these would be the tinted magnifier and
    // the blank cancel image, and each change of look would build on the last.
    if (!stockGlyphs_)
        stockGlyphs_ = StockGlyphs{search ? search->image() : nullptr, cancel ? cancel->image() : nullptr};
    const auto configuration =
        ns::SymbolConfiguration::palette({colour})
            .applying(ns::SymbolConfiguration::preferringMonochrome())
            .applying(ns::SymbolConfiguration::make(SearchPill::glyphPointSize(SearchPill::fontSize()),
                                                    ct::fontweight::regular));
    const auto tinted = [&](const std::shared_ptr<ns::Image>& stock) {
        // An image that cannot take the configuration is shown untinted.
        auto image = stock->withSymbolConfiguration(configuration);
        return image ? image : stock;
    };
    if (search && stockGlyphs_->search)
        search->setImage(tinted(stockGlyphs_->search));
    if (cancel) {
        if (const auto& symbol = clearGlyph_->symbol()) {
            // Still clickable, but drawn by the clear glyph above it.
            const auto blank = ns::Image::make(symbol->size(), false, [](const cg::Rect&) { return true; });
            cancel->setImage(blank);
            cancel->setAlternateImage(blank);
        } else if (stockGlyphs_->cancel) {
            cancel->setImage(tinted(stockGlyphs_->cancel));
        }
    }
    field_->setNeedsDisplay(true);
}

void LiquidGlassSearchBarView::viewDidChangeEffectiveAppearance()
{
    ns::View::viewDidChangeEffectiveAppearance();
    // Once the glass has sampled what lies behind it, the system appearance no longer decides.
    if (!glass_ || glass_->luma())
        return;
    // Until the glass has a sample, it follows the system between light and dark.
    const bool dark = looksDark(effectiveAppearance());
    if (dark == glass_->isDark)
        return;
    // Set before the verdict callback, since `applyAppearance` reads it from there.
    glass_->isDark = dark;
    glass_->apply();
    if (glass_->onVerdict)
        glass_->onVerdict();
}

} // namespace corvane
