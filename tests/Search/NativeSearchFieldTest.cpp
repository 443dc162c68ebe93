#include "Search/NativeSearchField.h"

#include "AppKit/Font.h"
#include "AppKit/GraphicsContext.h"
#include "CoreGraphics/Context.h"
#include "Platform/GlyphInk.h"
#include "Search/SearchPill.h"
#include "macos/AppKit/AppKitFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvane;

namespace {

bool onPixels(double v, double scale)
{
    return std::fabs(v * scale - std::round(v * scale)) < 1e-9;
}

class NativeField : public appkittest::AppKitTest {
protected:
    void SetUp() override
    {
        AppKitTest::SetUp();
        window = makeWindow({100, 100, 400, 200});
        window->makeKeyAndOrderFront();
        field = std::make_shared<NativeSearchField>(cg::Rect{20, 40, 272, 36});
        field->setBezeled(false);
        field->setDrawsBackground(false);
        field->setFont(ns::Font::systemFont(15));
        field->setSendsWholeSearchString(true);
        field->onFocus = [this] { ++focuses; };
        window->contentView()->addSubview(field);
        cell = field->nativeCell();
        ASSERT_TRUE(cell);
    }

    void type(const std::string& text)
    {
        for (char c : text)
            ns::Application::shared()->sendEvent(ns::Event::key(ns::EventType::keyDown, std::string(1, c), 0, window));
    }

    // The platform's answers, from a plain search-field cell set up the same way.
    std::shared_ptr<ns::SearchFieldCell> platform(bool bezeled)
    {
        auto plain = std::make_shared<ns::SearchFieldCell>();
        plain->setBezeled(bezeled);
        plain->setFont(ns::Font::systemFont(15));
        return plain;
    }

    std::shared_ptr<ns::Window> window;
    std::shared_ptr<NativeSearchField> field;
    std::shared_ptr<NativeSearchFieldCell> cell;
    int focuses = 0;
};

} // namespace

TEST_F(NativeField, AnInertFieldRefusesTheKeyboardAndFocusIsToldOncePerSuccess)
{
    field->isInert = true;
    EXPECT_FALSE(field->acceptsFirstResponder());
    EXPECT_FALSE(field->canBecomeKeyView());
    EXPECT_FALSE(field->becomeFirstResponder());
    // What a user sees, whatever makeFirstResponder answers: no editor, no focus anywhere.
    const auto expectUnfocused = [&] {
        EXPECT_EQ(field->currentEditor(), nullptr);
        EXPECT_EQ(window->firstResponder(), window);
        EXPECT_FALSE(field->hasKeyboardFocus());
    };
    window->makeFirstResponder(field);
    expectUnfocused();
    EXPECT_EQ(focuses, 0);

    field->isInert = false;
    EXPECT_TRUE(field->canBecomeKeyView());
    ASSERT_TRUE(window->makeFirstResponder(field));
    EXPECT_EQ(focuses, 1);
    EXPECT_NE(field->currentEditor(), nullptr);
    // Asked again while being edited, the editor resigns and the field takes it anew: once more.
    ASSERT_TRUE(window->makeFirstResponder(field));
    EXPECT_EQ(focuses, 2);

    window->makeFirstResponder(nullptr);
    EXPECT_EQ(field->currentEditor(), nullptr);
    EXPECT_EQ(focuses, 2);
    ASSERT_TRUE(window->makeFirstResponder(field));
    EXPECT_EQ(focuses, 3);
    // Made inert while idle, a click-free route such as the key-view loop cannot focus it either.
    window->makeFirstResponder(nullptr);
    field->isInert = true;
    window->makeFirstResponder(field);
    expectUnfocused();
    EXPECT_EQ(focuses, 3);
}

TEST_F(NativeField, ABezeledCellAnswersAsThePlatform)
{
    field->setBezeled(true);
    const auto plain = platform(true);
    for (const cg::Rect b : {cg::Rect{0, 0, 272, 36}, cg::Rect{3, 5, 120, 22}, cg::Rect{0, 0, 20, 36}}) {
        EXPECT_EQ(cell->searchTextRect(b), plain->searchTextRect(b));
        EXPECT_EQ(cell->searchButtonRect(b), plain->searchButtonRect(b));
        EXPECT_EQ(cell->cancelButtonRect(b), plain->cancelButtonRect(b));
        EXPECT_EQ(cell->drawingRect(b), plain->drawingRect(b));
    }
    EXPECT_EQ(cell->fieldEditorForView(*field), nullptr);  // the window's shared editor
    EXPECT_EQ(cell->measurements(), 0);
    ASSERT_TRUE(window->makeFirstResponder(field));
    EXPECT_EQ(field->currentEditor(), ns::TextField::sharedFieldEditor(*window));
}

TEST_F(NativeField, TheTextStartsPastTheMagnifiersSlotAndSitsOnThePillsMiddle)
{
    const cg::Rect b{0, 0, 272, 36};
    const cg::Rect text = cell->searchTextRect(b);
    EXPECT_EQ(text.minX(), 26.5);
    EXPECT_EQ(text.maxX(), cell->ns::SearchFieldCell::searchTextRect(b).maxX());
    // Fitted: on whole pixels, inside the bounds and lower than a whole-height rectangle.
    EXPECT_TRUE(onPixels(text.minY(), 2));
    EXPECT_GE(text.minY(), b.minY());
    EXPECT_LE(text.maxY(), b.maxY());
    EXPECT_LT(text.height(), b.height());
    // The cap height is centred on the pill's middle, to the pixel.
    const auto font = field->font();
    const double capMiddle = text.minY() + ns::LayoutManager::defaultBaselineOffset(*font) - font->capHeight() / 2;
    EXPECT_NEAR(capMiddle, b.midY(), 0.5);
    // The drawing rectangle is fitted the same way.
    EXPECT_EQ(cell->drawingRect(b).minY(), text.minY());

    // A narrow pill leaves no width, never a negative one.
    EXPECT_EQ(cell->searchTextRect({0, 0, 30, 36}).width(), 0);
}

TEST_F(NativeField, RightToLeftTheTextIsOnlyFittedVerticallyAndTheMagnifierKeepsItsPlace)
{
    const cg::Rect b{0, 0, 272, 36};
    const cg::Rect leftToRight = cell->searchTextRect(b);
    field->setUserInterfaceLayoutDirection(ns::UserInterfaceLayoutDirection::rightToLeft);
    const cg::Rect stock = cell->ns::SearchFieldCell::searchTextRect(b);
    const cg::Rect text = cell->searchTextRect(b);
    EXPECT_EQ(text.minX(), stock.minX());
    EXPECT_EQ(text.width(), stock.width());
    EXPECT_EQ(text.minY(), leftToRight.minY());
    EXPECT_EQ(text.height(), leftToRight.height());
    EXPECT_NE(text.height(), stock.height());
    EXPECT_EQ(cell->searchButtonRect(b), cell->ns::SearchFieldCell::searchButtonRect(b));
}

TEST_F(NativeField, TheMagnifiersInkSitsOnTheRoundEndsCentreOnWholePixels)
{
    const cg::Rect b{0, 0, 272, 36};
    const auto image = cell->searchButtonCell()->image();
    ASSERT_TRUE(image);
    const auto ink = GlyphInk::rect(*image, 2);
    ASSERT_TRUE(ink);
    const cg::Rect r = cell->searchButtonRect(b);
    EXPECT_EQ(r.size, image->size());
    EXPECT_TRUE(onPixels(r.minX(), 2));
    EXPECT_TRUE(onPixels(r.minY(), 2));
    // The ink's centre, in the flipped field, lands on the centre of the left round end.
    EXPECT_NEAR(r.minX() + ink->midX(), SearchPill::capCentreX(b), 0.25);
    EXPECT_NEAR(r.minY() + r.height() - ink->midY(), b.midY() - SearchPill::glyphRise(), 0.25);

    // Without an image the platform's place stays.
    cell->searchButtonCell()->setImage(nullptr);
    EXPECT_EQ(cell->searchButtonRect(b), cell->ns::SearchFieldCell::searchButtonRect(b));
}

TEST_F(NativeField, TheMagnifierIsMeasuredOncePerScale)
{
    const cg::Rect b{0, 0, 272, 36};
    const cg::Rect atTwo = cell->searchButtonRect(b);
    cell->searchButtonRect(b);
    cell->searchButtonRect({0, 0, 200, 30});
    EXPECT_EQ(cell->measurements(), 1);
    ASSERT_TRUE(cell->measured());
    EXPECT_EQ(cell->measured()->scale, 2);

    ns::Screen::Description one;
    one.backingScaleFactor = 1;
    ns::Screen::setScreens({one});
    window->setFrame(window->frame(), true);
    ASSERT_EQ(window->backingScaleFactor(), 1);
    const cg::Rect atOne = cell->searchButtonRect(b);
    cell->searchButtonRect(b);
    EXPECT_EQ(cell->measurements(), 2);
    EXPECT_EQ(cell->measured()->scale, 1);
    EXPECT_TRUE(onPixels(atOne.minX(), 1));
    EXPECT_TRUE(onPixels(atOne.minY(), 1));
    EXPECT_NEAR(atOne.midX(), atTwo.midX(), 1);

    // A new image is measured anew.
    cell->searchButtonCell()->setImage(ns::Image::systemSymbol("magnifyingglass"));
    cell->searchButtonRect(b);
    EXPECT_EQ(cell->measurements(), 3);
}

TEST_F(NativeField, TheCancelButtonMovesToThePillsRightEndOnlyFromTheRightHalf)
{
    struct Case {
        cg::Rect bounds;
        bool moves;
    };
    for (const Case& c : std::vector<Case>{{{0, 0, 272, 36}, true}, {{10, 2, 180, 30}, true}, {{0, 0, 20, 36}, false}}) {
        const cg::Rect stock = cell->ns::SearchFieldCell::cancelButtonRect(c.bounds);
        const cg::Rect r = cell->cancelButtonRect(c.bounds);
        EXPECT_EQ(r.size, stock.size);
        EXPECT_EQ(r.minY(), stock.minY());
        if (c.moves)
            EXPECT_DOUBLE_EQ(r.midX(), SearchPill::cancelCentreX(c.bounds, stock.width())) << c.bounds.width();
        else
            EXPECT_EQ(r, stock);
    }
}

TEST_F(NativeField, TheCellEditsWithItsOwnQuietEditorInTheTextRectangle)
{
    auto shared = ns::TextField::sharedFieldEditor(*window);
    shared->isAutomaticQuoteSubstitutionEnabled = true;
    ASSERT_TRUE(window->makeFirstResponder(field));
    const auto editor = field->currentEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor, cell->editor());
    EXPECT_NE(editor, shared);
    EXPECT_TRUE(editor->isFieldEditor());
    ASSERT_TRUE(cell->editor()->storage);
    EXPECT_EQ(cell->editor()->storage, editor->textStorage());
    auto switches = [](ns::TextView& e) {
        return std::vector<bool*>{&e.isContinuousSpellCheckingEnabled,     &e.isGrammarCheckingEnabled,
                                  &e.isAutomaticSpellingCorrectionEnabled, &e.isAutomaticTextReplacementEnabled,
                                  &e.isAutomaticQuoteSubstitutionEnabled,  &e.isAutomaticDashSubstitutionEnabled,
                                  &e.isAutomaticTextCompletionEnabled};
    };
    auto allOff = [&](ns::TextView& e) {
        for (bool* on : switches(e))
            if (*on)
                return false;
        return e.inlinePredictionType == 1;
    };
    EXPECT_TRUE(allOff(*editor));
    EXPECT_EQ(editor->frame(), cell->searchTextRect(field->bounds()));

    type("maps");
    EXPECT_EQ(field->stringValue(), "maps");
    window->makeFirstResponder(nullptr);
    EXPECT_EQ(field->stringValue(), "maps");
    // Every pass switches the checking off again, whoever turned it on in between.
    for (bool* on : switches(*editor))
        *on = true;
    editor->inlinePredictionType = 2;
    // One editor for the cell's whole life.
    ASSERT_TRUE(window->makeFirstResponder(field));
    EXPECT_EQ(field->currentEditor(), editor);
    EXPECT_EQ(cell->fieldEditorForView(*field), editor);
    EXPECT_TRUE(allOff(*editor));
    EXPECT_EQ(editor->frame(), cell->searchTextRect(field->bounds()));
    // The platform's other entry prepares the editor the same way.
    window->makeFirstResponder(nullptr);
    editor->isAutomaticDashSubstitutionEnabled = true;
    cell->editWithFrame(field->bounds(), *field, editor, field, nullptr);
    EXPECT_TRUE(allOff(*editor));
    EXPECT_EQ(editor->frame(), cell->searchTextRect(field->bounds()));
    cell->endEditing(editor);
}

TEST_F(NativeField, TextIsDrawnWithoutFontSmoothing)
{
    auto context = cg::Context::make(nullptr, 272, 36, 8, 0, cg::ColorSpace::sRGB(),
                                     static_cast<cg::BitmapInfo>(cg::ImageAlphaInfo::premultipliedLast));
    ASSERT_TRUE(context);
    auto graphics = ns::GraphicsContext::make(context, true);
    // The magnifier is drawn inside the interior: it reports the smoothing it is drawn with.
    // The cell keeps the image past this test (the window draws it again as it goes), so the
    // drawing holds nothing of this test's frame.
    auto smoothed = std::make_shared<std::optional<bool>>();
    std::weak_ptr<cg::Context> watched = context;
    cell->searchButtonCell()->setImage(ns::Image::make({12, 12}, true, [smoothed, watched](const cg::Rect& r) {
        const auto now = ns::GraphicsContext::current();
        if (!now)
            return false;
        if (&now->cgContext() == watched.lock().get())
            *smoothed = now->cgContext().shouldSmoothFonts();
        now->cgContext().setFillColor(cg::Color::srgb(0, 0, 0, 1));
        now->cgContext().fill(r);
        return true;
    }));
    const std::optional<bool>& smoothedInside = *smoothed;
    field->setStringValue("maps");
    ns::GraphicsContext::with(graphics, [&] {
        cell->drawInterior(field->bounds(), *field);
        ASSERT_TRUE(smoothedInside.has_value());
        EXPECT_FALSE(*smoothedInside);
        // The switch lasts only while the cell draws.
        EXPECT_TRUE(context->shouldSmoothFonts());
        ASSERT_TRUE(window->makeFirstResponder(field));
        EXPECT_TRUE(context->allowsFontSmoothing());
        cell->editor()->draw(cell->editor()->bounds());
        EXPECT_FALSE(context->allowsFontSmoothing());
    });
    // Without a current context the cell still draws (nothing), and does not fail.
    cell->drawInterior(field->bounds(), *field);
}
