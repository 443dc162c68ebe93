// Views' callbacks may change the tree that is being walked to call them: a view that arrives in
// a window adds siblings, a view that takes a key equivalent removes the views around it.

#include "AppKitFixture.h"

using namespace appkittest;

namespace {

// Adds `count` siblings to its superview the first time it moves into a window.
class Spawner : public ns::View {
public:
    Spawner(cg::Rect frame, int count) : ns::View(frame), count(count) {}
    void viewDidMoveToWindow() override {
        if (spawned || !window() || !superview())
            return;
        spawned = true;
        for (int i = 0; i < count; ++i)
            superview()->addSubview(std::make_shared<ns::View>(cg::Rect{0, 0, 5, 5}));
    }
    int count;
    bool spawned = false;
};

// Takes every key equivalent and clears out its superview while doing so.
class Clearer : public ns::View {
public:
    using ns::View::View;
    bool performKeyEquivalent(const ns::Event&) override {
        ++taken;
        if (auto parent = superview())
            parent->setSubviews({});
        return true;
    }
    int taken = 0;
};

} // namespace

TEST_F(AppKitTest, SiblingsAddedWhileMovingIntoAWindowAllReachTheWindow)
{
    struct Row {
        int before, spawnerCount, after;
    };
    // Enough new siblings to make the subview list grow its storage mid-walk.
    const Row rows[] = {{0, 1, 0}, {1, 16, 1}, {3, 64, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.spawnerCount);
        auto w = makeWindow();
        auto parent = std::make_shared<ns::View>(cg::Rect{0, 0, 200, 200});
        for (int i = 0; i < row.before; ++i)
            parent->addSubview(std::make_shared<ns::View>(cg::Rect{0, 0, 10, 10}));
        parent->addSubview(std::make_shared<Spawner>(cg::Rect{0, 0, 10, 10}, row.spawnerCount));
        for (int i = 0; i < row.after; ++i)
            parent->addSubview(std::make_shared<ns::View>(cg::Rect{0, 0, 10, 10}));

        w->contentView()->addSubview(parent);

        const auto subviews = parent->subviews();
        ASSERT_EQ(subviews.size(), std::size_t(row.before + 1 + row.after + row.spawnerCount));
        for (const auto& v : subviews)
            EXPECT_EQ(v->window(), w);
    }
}

TEST_F(AppKitTest, AKeyEquivalentThatClearsTheViewsAroundItIsTakenOnce)
{
    auto w = makeWindow();
    auto parent = std::make_shared<ns::View>(cg::Rect{0, 0, 200, 200});
    std::vector<std::shared_ptr<Clearer>> clearers;
    for (int i = 0; i < 4; ++i) {
        clearers.push_back(std::make_shared<Clearer>(cg::Rect{0, 0, 10, 10}));
        parent->addSubview(clearers.back());
    }
    w->contentView()->addSubview(parent);

    const auto key = ns::Event::key(ns::EventType::keyDown, "q", 12, w, ns::modifierflag::command);
    EXPECT_TRUE(parent->performKeyEquivalent(*key));
    int taken = 0;
    for (const auto& c : clearers)
        taken += c->taken;
    EXPECT_EQ(taken, 1);
    EXPECT_TRUE(parent->subviews().empty());
    // With nothing left below it, the parent takes no key.
    EXPECT_FALSE(parent->performKeyEquivalent(*key));
}
