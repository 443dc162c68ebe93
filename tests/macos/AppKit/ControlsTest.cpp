// Buttons, switches, pop-up buttons and progress indicators: actions go out once per click,
// a disabled control sends none, states cycle, and the keyboard reaches controls only as the
// platform lets it.

#include "AppKitFixture.h"

#include <cmath>
#include <functional>

namespace {

using appkittest::AppKitTest;

// Helpers for the tests below. Mouse events are sent through the application rather than to the
// control, so finding the control under the pointer and tracking the press are tested along with
// the action.
class Controls : public AppKitTest {
public:
    std::shared_ptr<ns::Window> shownWindow() {
        auto w = makeWindow();
        w->makeKeyAndOrderFront();
        return w;
    }
    // Press and release have separate points so that a caller can let go somewhere other than
    // where it pressed. The release is sent after the press has returned, so tracking has to carry
    // over from one event to the next.
    void click(const std::shared_ptr<ns::Window>& w, cg::Point down, cg::Point up) {
        auto app = ns::Application::shared();
        app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDown, down, w));
        app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseUp, up, w));
    }
    // A control's centre in window coordinates.
    static cg::Point centre(const ns::View& v) { return v.convertTo(cg::Point{v.bounds().midX(), v.bounds().midY()}, nullptr); }
};

// One way of working a control. run does the work and checks any state of the control itself,
// while the shared loop checks count, so a case has to wire its action to count.
struct WorkCase {
    std::string name;
    // Makes the control in the window, wires `count`, and works it once.
    std::function<void(Controls&, const std::shared_ptr<ns::Window>&, int& count, bool enabled)> run;
};

TEST_F(Controls, EachWayOfWorkingAControlSendsItsActionOnceAndADisabledOneSendsNone) {
    // Builds an action closure that holds count by reference. The count is a local of the loop
    // body below, so a control must not send its action after its own run has ended.
    auto counting = [](int& count) { return [&count](const std::shared_ptr<ns::Control>&) { ++count; }; };
    const std::vector<WorkCase> cases{
        {"button performClick", [&](Controls&, auto& w, int& count, bool enabled) {
             auto b = ns::Button::make("OK", counting(count));
             w->contentView()->addSubview(b);
             b->setEnabled(enabled);
             // The click made in code has to respect the enabled flag too: with the button
             // disabled, the loop expects a count of 0 here as well.
             b->performClick();
         }},
        {"button click", [&](Controls& t, auto& w, int& count, bool enabled) {
             auto b = ns::Button::make("OK", counting(count));
             b->setFrameOrigin({20, 20});
             w->contentView()->addSubview(b);
             b->setEnabled(enabled);
             // The centre is worked out after addSubview, since turning it into window coordinates
             // needs the button's place in the window's view tree.
             t.click(w, centre(*b), centre(*b));
         }},
        {"default button Return", [&](Controls&, auto& w, int& count, bool enabled) {
             auto b = ns::Button::make("Save", counting(count));
             b->setKeyEquivalent("\r");
             w->contentView()->addSubview(b);
             b->setEnabled(enabled);
             // The case never gives the button focus, so Return has to find it through its key
             // equivalent.
             ns::Application::shared()->sendEvent(ns::Event::key(ns::EventType::keyDown, "\r", 36, w));
         }},
        {"cancel button Escape", [&](Controls&, auto& w, int& count, bool enabled) {
             auto b = ns::Button::make("Cancel", counting(count));
             b->setKeyEquivalent("\x1b");
             w->contentView()->addSubview(b);
             b->setEnabled(enabled);
             ns::Application::shared()->sendEvent(ns::Event::key(ns::EventType::keyDown, "\x1b", 53, w));
         }},
        {"switch performClick", [&](Controls&, auto& w, int& count, bool enabled) {
             auto s = ns::Switch::make(counting(count));
             w->contentView()->addSubview(s);
             s->setEnabled(enabled);
             s->performClick();
             // A new switch is off, so a single working turns it on. A second toggle would bring
             // it back to off and fail here, even if the count were right.
             EXPECT_EQ(s->state(), enabled ? ns::ControlStateValue::on : ns::ControlStateValue::off);
         }},
        {"switch click", [&](Controls& t, auto& w, int& count, bool enabled) {
             auto s = ns::Switch::make(counting(count));
             s->setFrameOrigin({30, 30});
             w->contentView()->addSubview(s);
             s->setEnabled(enabled);
             t.click(w, centre(*s), centre(*s));
             EXPECT_EQ(s->state(), enabled ? ns::ControlStateValue::on : ns::ControlStateValue::off);
         }},
        {"pop-up choice", [&](Controls& t, auto& w, int& count, bool enabled) {
             auto p = ns::PopUpButton::make();
             p->addItems({"Small", "Medium", "Large"});
             p->sizeToFit();
             p->setFrameOrigin({10, 10});
             p->onAction = counting(count);
             w->contentView()->addSubview(p);
             p->setEnabled(enabled);
             t.click(w, centre(*p), centre(*p));
             // This runs in the disabled case too, where it picks "Large" directly from the menu.
             // A disabled pop-up must therefore refuse the choice itself, and not merely decline
             // to open.
             p->menu()->performActionForItem(2);
             // The first item added is selected by itself, which is why an unchanged selection is
             // 0 and not -1.
             EXPECT_EQ(p->indexOfSelectedItem(), enabled ? 2 : 0);
         }},
    };
    for (const auto& c : cases)
        for (bool enabled : {true, false}) {
            SCOPED_TRACE(c.name + (enabled ? " (enabled)" : " (disabled)"));
            // Seven cases, each enabled and disabled, make fourteen runs within one test. The
            // reset comes before the new window so that a run does not build on what the last one
            // left behind.
            reset();
            auto w = shownWindow();
            int count = 0;
            c.run(*this, w, count, enabled);
            EXPECT_EQ(count, enabled ? 1 : 0);
        }
}

TEST_F(Controls, AButtonClicksOnlyWhenReleasedInsideAndHighlightsWhileThePointerIsOverIt) {
    auto w = shownWindow();
    int count = 0;
    auto b = ns::Button::make("Go", [&](const std::shared_ptr<ns::Control>&) { ++count; });
    b->setFrameOrigin({20, 20});
    w->contentView()->addSubview(b);
    auto app = ns::Application::shared();
    // The button starts at (20, 20) and is sized for a two-letter title, so (300, 250) is well
    // clear of it.
    const cg::Point inside = centre(*b), outside{300, 250};
    app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDown, inside, w));
    EXPECT_TRUE(b->isHighlighted());
    app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDragged, outside, w));
    EXPECT_FALSE(b->isHighlighted());
    // The release is outside, so the press is dropped without an action, although it began on the
    // button.
    app->sendEvent(ns::Event::mouse(ns::EventType::leftMouseUp, outside, w));
    EXPECT_EQ(count, 0);
    // A whole click after the abandoned one shows that the earlier tracking has ended and left
    // nothing behind to block or double the action.
    click(w, inside, inside);
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(b->isHighlighted());
}

TEST_F(Controls, StatefulButtonTypesCycleTheirStateOnEachClick) {
    // states lists what state() returns after the first, second and third click, starting from
    // off.
    struct Case {
        ns::ButtonType type;
        bool allowsMixed;
        std::vector<ns::ControlStateValue> states;
    };
    using S = ns::ControlStateValue;
    // A momentary button never keeps a state. A toggle alternates. With mixed allowed, the switch
    // type goes off, on, mixed, off. A radio button stays on when clicked again, since clicking it
    // cannot turn it off.
    const std::vector<Case> cases{
        {ns::ButtonType::momentaryPushIn, false, {S::off, S::off, S::off}},
        {ns::ButtonType::toggle, false, {S::on, S::off, S::on}},
        {ns::ButtonType::switch_, true, {S::on, S::mixed, S::off}},
        {ns::ButtonType::radio, false, {S::on, S::on, S::on}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        auto b = ns::Button::make("B");
        b->setButtonType(c.type);
        b->setAllowsMixedState(c.allowsMixed);
        std::vector<S> seen;
        for (int i = 0; i < 3; ++i) {
            b->performClick();
            seen.push_back(b->state());
        }
        EXPECT_EQ(seen, c.states);
    }
    // A disabled button keeps its state.
    auto toggle = ns::Button::make("T");
    toggle->setButtonType(ns::ButtonType::toggle);
    toggle->setEnabled(false);
    toggle->performClick();
    EXPECT_EQ(toggle->state(), S::off);
}

TEST_F(Controls, AnActionSelectorReachesItsTargetThroughTheApplication) {
    // Stands at the end of the action's path and records each selector it receives. Returning true
    // reports the action as handled.
    struct Target : ns::Responder {
        std::vector<std::string> got;
        bool performAction(std::string_view s, const std::shared_ptr<objc::Object>&) override {
            got.emplace_back(s);
            return true;
        }
    };
    // The test keeps its own reference, so the target stays alive whether or not the button holds
    // one.
    auto target = std::make_shared<Target>();
    auto b = ns::Button::make("Run");
    b->setTarget(target);
    b->setAction("run:");
    b->performClick();
    EXPECT_EQ(target->got, (std::vector<std::string>{"run:"}));
    // A closure wins over the selector.
    int closures = 0;
    b->onAction = [&](const std::shared_ptr<ns::Control>&) { ++closures; };
    b->performClick();
    EXPECT_EQ(closures, 1);
    // Still one entry after the second click: the closure replaced the selector for that click and
    // was not sent in addition to it.
    EXPECT_EQ(target->got.size(), 1u);
}

// The setters get bare numbers and the getters are compared with names, which pins the numeric
// values: 16 is glass, 1 is capsule, 2 is primary and 4 is extraLarge. Renumbering one of these
// enumerators breaks the test.
TEST_F(Controls, ButtonLooksAreKeptWithTheirPlatformRawValues) {
    auto b = ns::Button::make("Glass");
    b->setBezelStyle(static_cast<ns::BezelStyle>(16));
    b->setBorderShape(static_cast<ns::BorderShape>(1));
    b->setTintProminence(static_cast<ns::TintProminence>(2));
    b->setControlSize(static_cast<ns::ControlSize>(4));
    b->setHasDestructiveAction(true);
    EXPECT_EQ(b->bezelStyle(), ns::BezelStyle::glass);
    EXPECT_EQ(b->borderShape(), ns::BorderShape::capsule);
    EXPECT_EQ(b->tintProminence(), ns::TintProminence::primary);
    EXPECT_EQ(b->controlSize(), ns::ControlSize::extraLarge);
    EXPECT_TRUE(b->hasDestructiveAction());
    EXPECT_TRUE(b->buttonCell()->isProminent());
    // The extra-large bezel is taller than the regular one.
    EXPECT_GT(b->intrinsicContentSize().height, ns::Button::make("Glass")->intrinsicContentSize().height);
    // An image-only button is as large as its image plus its bezel's padding.
    auto img = ns::Image::systemSymbol("xmark.circle.fill");
    ASSERT_NE(img, nullptr);
    auto i = ns::Button::make(img);
    EXPECT_EQ(i->imagePosition(), ns::CellImagePosition::imageOnly);
    // Without a border there is no bezel padding left to add, so the width must equal the image's
    // own exactly.
    i->setBordered(false);
    EXPECT_EQ(i->intrinsicContentSize().width, img->size().width);
}

TEST_F(Controls, ATemplateImageIsDrawnInTheButtonsContentTint) {
    auto w = shownWindow();
    auto b = ns::Button::make(ns::Image::systemSymbol("xmark.circle.fill"));
    b->setBordered(false);
    b->setContentTintColor(ns::Color::systemRedColor());
    b->setFrameOrigin({20, 20});
    w->contentView()->addSubview(b);
    // Drawing happens in this pass, so the layer's image can be read only after it.
    w->displayIfNeeded();
    auto image = b->layer()->contentsImage();
    ASSERT_NE(image, nullptr);
    // The image's rectangle is in points. The sample below multiplies by 2 because the layer's
    // image holds two pixels per point here. It is taken at mid-height, so it does not matter
    // which way the rows run.
    const cg::Rect r = b->buttonCell()->imageRect(b->bounds());
    // Inside the disc, left of its cross.
    const auto p = image->pixel(std::size_t((r.minX() + r.size.width * 0.2) * 2), std::size_t(r.midY() * 2)).value();
    // Makes sure the sample hit the symbol, and keeps the divisions below away from an alpha of 0.
    ASSERT_GT(p[3], 0.5f);
    // The colour parts are multiplied by alpha, so dividing takes that out again: a red of 0.54 at
    // alpha 0.6 is really 0.9.
    EXPECT_GT(p[0] / p[3], 0.8f);
    EXPECT_LT(p[1] / p[3], 0.4f);
}

TEST_F(Controls, ACustomButtonCellDrawsTheButton) {
    // Counts its draws and then hands over to the standard drawing, so the button still looks like
    // a button.
    struct Cell : ns::ButtonCell {
        int draws = 0;
        void drawWithFrame(const cg::Rect& frame, ns::View& view) override {
            ++draws;
            ns::ButtonCell::drawWithFrame(frame, view);
        }
    };
    auto w = shownWindow();
    auto b = ns::Button::make("Custom");
    auto cell = std::make_shared<Cell>();
    cell->setTitle("Custom");
    b->setCell(cell);
    w->contentView()->addSubview(b);
    w->displayIfNeeded();
    // One display pass draws the cell once. A larger count would mean the button paints itself
    // repeatedly in a single pass.
    EXPECT_EQ(cell->draws, 1);
    EXPECT_EQ(b->buttonCell(), cell);
    // setCell also has to link the cell back to its button, and not only store the cell.
    EXPECT_EQ(cell->controlView(), b);
}

TEST_F(Controls, ControlsTakeTheKeyboardOnlyUnderFullKeyboardAccessButTextFieldsAlways) {
    auto app = ns::Application::shared();
    // The two flags are the expected answers with full keyboard access off and on. None of these
    // controls is put in a window, so the answers rest on the control and the application's
    // setting alone.
    struct Case {
        std::string name;
        std::shared_ptr<ns::Control> control;
        bool withoutFKA, withFKA;
    };
    auto disabled = ns::Button::make("Off");
    disabled->setEnabled(false);
    auto refusing = ns::TextField::textField("x");
    refusing->setRefusesFirstResponder(true);
    // Being enabled is needed as well as keyboard access, so the disabled button refuses in both
    // states. For text it is being editable or selectable that counts: the wrapping label accepts
    // and the plain label does not. Refusing first responder outweighs even an editable field.
    const std::vector<Case> cases{
        {"button", ns::Button::make("B"), false, true},
        {"switch", ns::Switch::make(), false, true},
        {"pop-up", ns::PopUpButton::make(), false, true},
        {"disabled button", disabled, false, false},
        {"editable field", ns::TextField::textField("x"), true, true},
        {"wrapping label (selectable)", ns::TextField::wrappingLabel("x"), true, true},
        {"label", ns::TextField::label("x"), false, false},
        {"refusing field", refusing, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The setting belongs to the application and is left on by the previous round, so each
        // round has to turn it off before checking the first pair.
        app->setFullKeyboardAccessEnabled(false);
        EXPECT_EQ(c.control->acceptsFirstResponder(), c.withoutFKA);
        EXPECT_EQ(c.control->canBecomeKeyView(), c.withoutFKA);
        app->setFullKeyboardAccessEnabled(true);
        EXPECT_EQ(c.control->acceptsFirstResponder(), c.withFKA);
        EXPECT_EQ(c.control->canBecomeKeyView(), c.withFKA);
    }
}

TEST_F(Controls, AFocusedControlDrawsItsFocusRingUnlessItHasNone) {
    ns::Application::shared()->setFullKeyboardAccessEnabled(true);
    auto w = shownWindow();
    auto b = ns::Button::make("Focus");
    b->setFrame({20, 20, 100, 22});
    w->contentView()->addSubview(b);
    // Redraws if needed and reads one pixel at the button's left edge. At two pixels per point,
    // (2, 22) is 1 point in and 11 points down, the middle of a button 22 points high. A missing
    // image or pixel reads as transparent black.
    auto edge = [&] {
        w->displayIfNeeded();
        auto image = b->layer()->contentsImage();
        return image ? image->pixel(2, 22).value_or(std::array<float, 4>{}) : std::array<float, 4>{};
    };
    const auto plain = edge();
    ASSERT_TRUE(w->makeFirstResponder(b));
    const auto ringed = edge();
    // Blue minus red measures tint and not brightness. On a grey edge the difference is 0, so the
    // ring has to bring it above 0.05.
    EXPECT_GT(ringed[2] - ringed[0], plain[2] - plain[0] + 0.05f);  // bluer at the edge
    b->setFocusRingType(ns::FocusRingType::none);
    const auto none = edge();
    // The button still has focus here, so the return to the plain colour comes from the ring type
    // alone. It also shows that changing the type causes a redraw.
    EXPECT_FLOAT_EQ(none[2] - none[0], plain[2] - plain[0]);
}

// As on the platform, drawFocusRingMask is asked for only while the control has keyboard
// focus in the key window and a ring type other than none, so an override just draws a shape.
TEST_F(Controls, TheFocusRingMaskIsAskedForOnlyWhileTheControlHasFocus) {
    // Counts the requests for its mask and draws no shape of its own.
    struct Masked final : ns::Button {
        Masked() : ns::Button({20, 20, 100, 22}) {}
        void drawFocusRingMask() override { ++masks; }
        int masks = 0;
    };
    ns::Application::shared()->setFullKeyboardAccessEnabled(true);
    auto w = shownWindow();
    auto b = std::make_shared<Masked>();
    w->contentView()->addSubview(b);
    // Returns the requests made in one forced redraw. The count starts from 0, and setNeedsDisplay
    // makes sure that a pass takes place even if nothing has changed, so a result of 0 means the
    // mask was not asked for.
    auto draws = [&] {
        b->masks = 0;
        b->setNeedsDisplay(true);
        w->displayIfNeeded();
        return b->masks;
    };
    EXPECT_EQ(draws(), 0);
    ASSERT_TRUE(w->makeFirstResponder(b));
    EXPECT_EQ(draws(), 1);
    b->setFocusRingType(ns::FocusRingType::none);
    EXPECT_EQ(draws(), 0);
    // The ring type is put back first, so that losing key status is the one thing left to explain
    // the 0 below. The button is still the window's first responder.
    b->setFocusRingType(ns::FocusRingType::defaultType);
    w->resignKeyWindow();
    EXPECT_EQ(draws(), 0);
}

// setHighlighted and setHasDestructiveAction are overridable, as on the platform: a subclass
// hears them through a plain control or button.
TEST_F(Controls, HighlightAndDestructiveActionCanBeOverridden) {
    // Logs each call and passes it on, because the state itself is kept by the base class. Without
    // the forwarding, the two getters checked below would not change.
    struct Heard final : ns::Button {
        Heard() : ns::Button({0, 0, 80, 22}) {}
        void setHighlighted(bool on) override {
            log.push_back(on ? "highlighted" : "plain");
            ns::Button::setHighlighted(on);
        }
        void setHasDestructiveAction(bool on) override {
            log.push_back(on ? "destructive" : "harmless");
            ns::Button::setHasDestructiveAction(on);
        }
        std::vector<std::string> log;
    };
    auto heard = std::make_shared<Heard>();
    // The calls go through references to the base types. They reach the overrides only if the
    // setters are virtual, the highlight one already in Control.
    ns::Button& button = *heard;
    ns::Control& control = *heard;
    control.setHighlighted(true);
    button.setHasDestructiveAction(true);
    EXPECT_TRUE(heard->isHighlighted());
    EXPECT_TRUE(heard->hasDestructiveAction());
    EXPECT_EQ(heard->log, (std::vector<std::string>{"highlighted", "destructive"}));
}

TEST_F(Controls, APopUpKeepsItsSelectionThroughEditsOfItsMenu) {
    auto p = ns::PopUpButton::make();
    int actions = 0;
    p->onAction = [&](const std::shared_ptr<ns::Control>&) { ++actions; };
    // An empty pop-up has no selection, which is reported as -1.
    EXPECT_EQ(p->indexOfSelectedItem(), -1);
    p->addItems({"One", "Two"});
    p->menu()->addItem(ns::MenuItem::separatorItem());
    p->addItem("Three");
    EXPECT_EQ(p->indexOfSelectedItem(), 0);  // the first item added
    // "One" was selected and is taken out before being added again at the end. The selection does
    // not follow it but falls to the new first item, "Two". The separator counts as an item with
    // an empty title.
    p->addItem("One");                       // a title already there moves to the end
    EXPECT_EQ(p->itemTitles(), (std::vector<std::string>{"Two", "", "Three", "One"}));
    EXPECT_EQ(p->titleOfSelectedItem(), "Two");
    p->selectItem(2);
    EXPECT_EQ(p->titleOfSelectedItem(), "Three");
    EXPECT_EQ(p->selectedItem()->state(), ns::ControlStateValue::on);
    // Asking for the separator clears the selection and does not keep the former one.
    p->selectItem(1);  // a separator cannot be selected
    EXPECT_EQ(p->indexOfSelectedItem(), -1);
    p->selectItemWithTitle("Three");
    // Taking out "Two" leaves separator, "Three", "One". The selection stays with its item, so its
    // index drops from 2 to 1.
    p->removeItem(0);
    EXPECT_EQ(p->indexOfSelectedItem(), 1);
    EXPECT_EQ(p->titleOfSelectedItem(), "Three");
    // Now separator and "One" remain. The fallback skips the separator at index 0, so the
    // selection lands on 1.
    p->removeItem(1);  // the selected one: back to the first
    EXPECT_EQ(p->indexOfSelectedItem(), 1);
    EXPECT_EQ(p->titleOfSelectedItem(), "One");
    EXPECT_EQ(actions, 0);  // selecting in code sends nothing
    // Choosing through the shown menu: the separator does nothing, an item sends once.
    p->performClick();
    // Asserted before the value is read. The click has to have shown this pop-up's own menu, which
    // the next line checks.
    ASSERT_TRUE(ns::Menu::lastPopUp().has_value());
    EXPECT_EQ(ns::Menu::lastPopUp()->menu, p->menu());
    p->menu()->performActionForItem(0);
    EXPECT_EQ(actions, 0);
    // "One" is already selected, yet choosing it in the menu still sends the action.
    p->menu()->performActionForItem(1);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(p->stringValue(), "One");
    p->removeAllItems();
    EXPECT_EQ(p->indexOfSelectedItem(), -1);
    EXPECT_EQ(p->titleOfSelectedItem(), "");
}

TEST_F(Controls, APopUpSubclassHearsEveryChangeOfItsNaturalSize) {
    // Calls the base version first and then counts, so the usual effect on layout is kept.
    struct Fitting : ns::PopUpButton {
        int resized = 0;
        void invalidateIntrinsicContentSize() override {
            ns::PopUpButton::invalidateIntrinsicContentSize();
            ++resized;
        }
    };
    auto p = std::make_shared<Fitting>();
    p->addItem("Short");
    // The test asks for at least one call, not exactly one, since adding an item may report more
    // than one change. Later counts are compared with this one for the same reason.
    const int afterOne = p->resized;
    EXPECT_GE(afterOne, 1);
    const cg::Float narrow = p->intrinsicContentSize().width;
    p->addItem("A much longer choice");
    EXPECT_GT(p->resized, afterOne);
    EXPECT_GT(p->intrinsicContentSize().width, narrow);
    p->setFont(ns::Font::systemFont(20));
    // Since the first item there must have been at least two more calls, to cover the longer title
    // and the larger font.
    EXPECT_GT(p->resized, afterOne + 1);
}

TEST_F(Controls, ABorderlessPopUpNeedsLessHeightThanABorderedOne) {
    auto bordered = ns::PopUpButton::make();
    bordered->addItem("Automatic");
    auto plain = ns::PopUpButton::make();
    plain->addItem("Automatic");
    plain->setBordered(false);
    // Both hold the same title in the same font, so the difference in height comes from the
    // border.
    EXPECT_LT(plain->intrinsicContentSize().height, bordered->intrinsicContentSize().height);
}

TEST_F(Controls, AProgressIndicatorAnimatesOnTheClockOnlyWhileStarted) {
    auto w = shownWindow();
    auto p = std::make_shared<ns::ProgressIndicator>(cg::Rect{10, 10, 32, 32});
    p->setStyle(ns::ProgressIndicatorStyle::spinning);
    w->contentView()->addSubview(p);
    EXPECT_TRUE(p->isIndeterminate());
    p->startAnimation();
    // Six frame intervals give phase 6, one step per tick. The small extra keeps rounding from
    // losing the last tick.
    clock.advance(ns::ProgressIndicator::frameInterval * 6 + 0.001);
    EXPECT_EQ(p->animationPhase(), 6);
    p->stopAnimation();
    // A full second would bring further ticks if the timer were still running, so an unchanged
    // phase shows that stopping really ends them.
    clock.advance(1);
    EXPECT_EQ(p->animationPhase(), 6);
    EXPECT_FALSE(p->isAnimating());

    auto bar = std::make_shared<ns::ProgressIndicator>(cg::Rect{10, 50, 200, 20});
    bar->setIndeterminate(false);
    bar->setMinValue(0);
    bar->setMaxValue(1);
    bar->setDoubleValue(0.25);
    // The fraction is the value's place in its range: (0.25 - 0) / (1 - 0) = 0.25.
    EXPECT_DOUBLE_EQ(bar->fraction(), 0.25);
    // A value beyond the range is held at its end, so 7 becomes the maximum, 1.
    bar->setDoubleValue(7);
    EXPECT_DOUBLE_EQ(bar->doubleValue(), 1);
    // Not-a-number must not be stored, as it would carry through into the fraction. The value
    // reads 1 afterwards, as before.
    bar->setDoubleValue(std::nan(""));
    EXPECT_DOUBLE_EQ(bar->doubleValue(), 1);
    bar->startAnimation();  // a determinate bar does not tick
    clock.advance(1);
    EXPECT_EQ(bar->animationPhase(), 0);
}

TEST_F(Controls, AStoppedIndicatorNotDisplayedWhenStoppedDrawsNothing) {
    auto w = shownWindow();
    auto p = std::make_shared<ns::ProgressIndicator>(cg::Rect{10, 10, 32, 32});
    p->setStyle(ns::ProgressIndicatorStyle::spinning);
    p->setDisplayedWhenStopped(false);
    w->contentView()->addSubview(p);
    // Looks for any pixel that is not fully transparent and stops at the first. A layer without an
    // image also counts as undrawn, so the check does not depend on whether an empty view gets
    // one.
    auto inked = [&] {
        w->displayIfNeeded();
        auto image = p->layer()->contentsImage();
        if (!image) return false;
        for (std::size_t y = 0; y < image->height(); ++y)
            for (std::size_t x = 0; x < image->width(); ++x)
                if (image->pixel(x, y).value_or(std::array<float, 4>{})[3] > 0) return true;
        return false;
    };
    EXPECT_FALSE(inked());
    // The clock is not moved, so the spinner has to appear at its first step. The helper draws
    // only what is already marked for display, so startAnimation itself has to ask for the redraw.
    p->startAnimation();
    EXPECT_TRUE(inked());
}

} // namespace
