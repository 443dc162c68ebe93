// The key-view loop: Tab and Shift-Tab through the views that can take the focus now,
// explicit links, the initial first responder, and full keyboard access deciding whether
// button-like views are in the loop.

#include "AppKitFixture.h"

using namespace appkittest;

namespace {

// A view that takes the focus, as a text field does; or, when it is button-like, only while
// full keyboard access is on, as buttons do.
class Focusable : public RecordingView {
public:
    Focusable(std::string name, cg::Rect frame, std::shared_ptr<Log> log, bool buttonLike = false)
        : RecordingView(std::move(name), frame, std::move(log)), buttonLike(buttonLike) {
        takesFirstResponder = true;
    }
    bool acceptsFirstResponder() const override {
        return takesFirstResponder && (!buttonLike || ns::Application::shared()->isFullKeyboardAccessEnabled());
    }
    bool buttonLike;
};

class KeyViewLoopTest : public AppKitTest {
protected:
    void SetUp() override {
        AppKitTest::SetUp();
        window = makeWindow({100, 100, 400, 300});
        auto content = window->contentView();
        auto group = std::make_shared<RecordingView>("group", cg::Rect(0, 0, 400, 150), log);
        for (auto [name, parent, buttonLike] : std::vector<std::tuple<std::string, std::shared_ptr<ns::View>, bool>>{
                 {"name", content, false}, {"ok", content, true}, {"hiddenInGroup", group, false},
                 {"city", group, false}, {"label", content, false}, {"cancel", content, true}, {"zip", content, false}}) {
            auto v = std::make_shared<Focusable>(name, cg::Rect(10, 10, 50, 20), log, buttonLike);
            if (name == "hiddenInGroup") content->addSubview(group);  // in tree order after "ok"
            parent->addSubview(v);
            views[name] = v;
        }
        views["label"]->takesFirstResponder = false;  // a plain label never takes the focus
        hiddenGroup = ns::View::make<ns::View>(cg::Rect(0, 0, 10, 10));
        content->addSubview(hiddenGroup);
        auto insideHidden = std::make_shared<Focusable>("insideHidden", cg::Rect(0, 0, 5, 5), log);
        hiddenGroup->addSubview(insideHidden);
        views["insideHidden"] = insideHidden;
        hiddenGroup->setHidden(true);
        views["hiddenInGroup"]->setHidden(true);
        window->makeKeyAndOrderFront();
    }

    void tab(bool back = false, bool asShiftedTab = false) {
        const std::string chars = back && !asShiftedTab ? "\x19" : "\t";
        ns::Application::shared()->sendEvent(
            ns::Event::key(ns::EventType::keyDown, chars, 48, window, back ? ns::modifierflag::shift : 0));
    }
    std::string focused() const {
        auto v = std::dynamic_pointer_cast<RecordingView>(window->firstResponder());
        return v ? v->name : "window";
    }
    std::vector<std::string> walk(int steps, bool back = false) {
        std::vector<std::string> out;
        for (int i = 0; i < steps; ++i) {
            tab(back);
            out.push_back(focused());
        }
        return out;
    }

    std::shared_ptr<ns::Window> window;
    std::map<std::string, std::shared_ptr<Focusable>> views;
    std::shared_ptr<ns::View> hiddenGroup;
};

TEST_F(KeyViewLoopTest, TabWalksTheViewsThatCanTakeTheFocusAndWrapsRound) {
    // Hidden views, views under a hidden ancestor, labels and (without full keyboard access)
    // button-like views are left out.
    EXPECT_EQ(walk(4), (std::vector<std::string>{"name", "city", "zip", "name"}));
    EXPECT_EQ(walk(3, true), (std::vector<std::string>{"zip", "city", "name"}));
    // Shift held on a plain tab goes back too.
    tab(true, true);
    EXPECT_EQ(focused(), "zip");
}

TEST_F(KeyViewLoopTest, FullKeyboardAccessBringsButtonLikeViewsIntoTheLoop) {
    ns::Application::shared()->setFullKeyboardAccessEnabled(true);
    EXPECT_EQ(walk(6), (std::vector<std::string>{"name", "ok", "city", "cancel", "zip", "name"}));
    // Turned off while one of them would be next: the loop skips it from then on.
    ns::Application::shared()->setFullKeyboardAccessEnabled(false);
    EXPECT_EQ(walk(2), (std::vector<std::string>{"city", "zip"}));
}

TEST_F(KeyViewLoopTest, ExplicitLinksLeadAndSkipViewsThatCannotBecomeKey) {
    views["name"]->setNextKeyView(views["label"]);   // cannot become key: passed over
    views["label"]->setNextKeyView(views["zip"]);
    views["zip"]->setNextKeyView(views["name"]);
    window->makeFirstResponder(views["name"]);
    EXPECT_EQ(walk(2), (std::vector<std::string>{"zip", "name"}));
    // Back along the same links.
    EXPECT_EQ(walk(2, true), (std::vector<std::string>{"zip", "name"}));
    // A chain with nothing valid on it falls back to the tree order.
    views["city"]->setNextKeyView(views["insideHidden"]);
    window->makeFirstResponder(views["city"]);
    tab();
    EXPECT_EQ(focused(), "zip");
}

TEST_F(KeyViewLoopTest, WithNothingFocusedTabStartsAtTheInitialFirstResponder) {
    window->setInitialFirstResponder(views["zip"]);
    tab();
    EXPECT_EQ(focused(), "zip");
    // Unless it cannot take the focus now.
    window->makeFirstResponder(nullptr);
    views["zip"]->setHidden(true);
    tab();
    EXPECT_EQ(focused(), "name");
}

// With no links the platform orders the loop by place: top to bottom, then leading to
// trailing (right to left under a right-to-left layout), whatever the tree order; nested
// views count by where they are in the window.
TEST_F(KeyViewLoopTest, WithoutLinksTheLoopGoesTopToBottomThenLeadingToTrailing) {
    auto w = makeWindow({100, 100, 400, 300});
    auto content = w->contentView();
    auto box = std::make_shared<RecordingView>("box", cg::Rect(0, 0, 400, 120), log);
    content->addSubview(box);
    // Tree order: bottom row first, right before left; the box's row below the top one.
    const std::vector<std::tuple<std::string, std::shared_ptr<ns::View>, cg::Rect>> placed{
        {"bottomRight", content, {220, 10, 100, 20}}, {"bottomLeft", content, {20, 10, 100, 20}},
        {"middleRight", box, {220, 80, 100, 20}},     {"middleLeft", box, {20, 80, 100, 20}},
        {"topRight", content, {220, 250, 100, 20}},   {"topLeft", content, {20, 250, 100, 20}},
    };
    for (const auto& [name, parent, frame] : placed) parent->addSubview(std::make_shared<Focusable>(name, frame, log));
    w->makeKeyAndOrderFront();
    const auto walkIn = [&](int steps, bool back) {
        std::vector<std::string> out;
        for (int i = 0; i < steps; ++i) {
            ns::Application::shared()->sendEvent(
                ns::Event::key(ns::EventType::keyDown, "\t", 48, w, back ? ns::modifierflag::shift : 0));
            auto v = std::dynamic_pointer_cast<RecordingView>(w->firstResponder());
            out.push_back(v ? v->name : "window");
        }
        return out;
    };
    EXPECT_EQ(walkIn(7, false), (std::vector<std::string>{"topLeft", "topRight", "middleLeft", "middleRight", "bottomLeft",
                                                            "bottomRight", "topLeft"}));
    EXPECT_EQ(walkIn(2, true), (std::vector<std::string>{"bottomRight", "bottomLeft"}));

    ns::Application::shared()->setUserInterfaceLayoutDirection(ns::UserInterfaceLayoutDirection::rightToLeft);
    w->makeFirstResponder(nullptr);
    EXPECT_EQ(walkIn(3, false), (std::vector<std::string>{"topRight", "topLeft", "middleRight"}));
    ns::Application::shared()->setUserInterfaceLayoutDirection(ns::UserInterfaceLayoutDirection::leftToRight);
}

TEST_F(KeyViewLoopTest, AViewThatTakesTabItselfKeepsTheFocus) {
    views["city"]->handlesKeys = true;  // a text view inserting a tab
    window->makeFirstResponder(views["city"]);
    tab();
    EXPECT_EQ(focused(), "city");
    EXPECT_EQ(log->back(), "city.key \t");
}

} // namespace
