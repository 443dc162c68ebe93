// The kit's views in a window, light and dark, written under build/pictures/ for a person to
// look at: a row with an info button and a play button, a linked text, a footer, group fills,
// and the info popover's own window. The test checks that they really drew.

#include "SettingsFixture.h"

#include "Platform/DisplayOptions.h"
#include "Settings/SettingsFill.h"
#include "Settings/SettingsFooterLink.h"
#include "Settings/SettingsFooterView.h"
#include "Settings/SettingsInfoButton.h"
#include "Settings/SettingsInlineLink.h"
#include "Settings/SettingsLinkedText.h"
#include "Settings/SettingsPlayButton.h"

namespace {

using settingstest::SettingsTest;

// A rounded group behind the row, painted with the kit's fills.
class GroupBox final : public settingstest::FlippedView {
public:
    using FlippedView::FlippedView;
    void draw(const cg::Rect&) override {
        auto gc = ns::GraphicsContext::current();
        const auto& a = *effectiveAppearance();
        auto& cg = gc->cgContext();
        cg.setFillColor(corvane::SettingsFill(corvane::SettingsFill::groupFill).color(a));
        cg.fill(bounds());
        cg.setStrokeColor(corvane::SettingsFill(corvane::SettingsFill::groupBorder).color(a));
        cg.stroke(bounds().insetBy(0.5, 0.5), 1);
    }
};

class KitPictures : public SettingsTest {
protected:
    void TearDown() override {
        corvane::DisplayOptions::standIn(std::nullopt);
        SettingsTest::TearDown();
    }
};

TEST_F(KitPictures, TheKitsViewsAreDrawnInLightAndDark) {
    corvane::DisplayOptions options;
    options.reduceMotion = true;
    corvane::DisplayOptions::standIn(options);

    auto group = std::make_shared<GroupBox>(cg::Rect{16, 16, 388, 42});
    content->addSubview(group);
    auto title = ns::TextField::label("Open with a pinch");
    title->setFont(ns::Font::systemFont(13));
    title->setFrame({12, 12, 200, title->fittingSize().height});
    group->addSubview(title);
    auto play = corvane::SettingsPlayButton::make("Open with a pinch");
    group->addSubview(play);
    play->place(*title, *group);
    auto info = corvane::SettingsInfoButton::make(
        corvane::SettingsInfo::blocked("The system already uses this gesture. Turn it off in Trackpad Settings to use it here.",
                                       corvane::SettingsInfo::Link{"Trackpad Settings", {}}),
        "Open with a pinch");
    info->setFrameOrigin({340, 9});
    group->addSubview(info);

    auto text = corvane::SettingsLinkedText::make(
        "The system already uses this gesture. Turn it off in Trackpad Settings to use it here.", "Trackpad Settings",
        ns::Font::systemFont(12), 240, {});
    text->setFrameOrigin({24, 80});
    content->addSubview(text);

    auto footer = corvane::SettingsFooterView::make(
        {"Corvane keeps its settings in the launcher; every change here goes to it at once.",
         corvane::SettingsFooter::Link{"Acknowledgements", {}}});
    footer->setFrame({28, 200, 363, footer->height(363)});
    content->addSubview(footer);

    // The popover, opened by pointing at the (i) button.
    ns::Application::shared()->sendEvent(
        ns::Event::mouse(ns::EventType::mouseMoved, info->convertTo(cg::Point{12, 12}, nullptr), window));
    ASSERT_NE(info->popover(), nullptr);
    auto popoverWindow = info->popover()->popoverWindow();
    ASSERT_NE(popoverWindow, nullptr);

    std::vector<double> inks, linkInks;
    for (auto [appearance, name] : {std::pair{ns::Appearance::aqua(), "light"}, std::pair{ns::Appearance::darkAqua(), "dark"}}) {
        SCOPED_TRACE(name);
        window->setAppearance(appearance);
        popoverWindow->setAppearance(appearance);
        dispatch::mainLoop().runUntilIdle();
        EXPECT_TRUE(window->writeSnapshotPNG(settingstest::picturePath(std::string("settings-kit-") + name + ".png")));
        EXPECT_TRUE(popoverWindow->writeSnapshotPNG(settingstest::picturePath(std::string("settings-kit-popover-") + name + ".png")));
        // Text, link, footer text and footer link all left ink (the footer's tertiary text least).
        for (const ns::View* v : {static_cast<const ns::View*>(title.get()), static_cast<const ns::View*>(text.get()),
                                  static_cast<const ns::View*>(text->link().get()),
                                  static_cast<const ns::View*>(footer->text().get()),
                                  static_cast<const ns::View*>(footer->link().get())})
            EXPECT_GT(settingstest::inkIn(*window, v->convertTo(v->bounds(), nullptr)), 0.1);
        // The footer link's underlined title follows the appearance.
        linkInks.push_back(settingstest::inkIn(*window, footer->link()->convertTo(footer->link()->bounds(), nullptr)));
        inks.push_back(settingstest::inkIn(*window, play->convertTo(play->bounds(), nullptr)));
    }
    for (const double ink : inks) EXPECT_GT(ink, 0.05);
    for (const double ink : linkInks) EXPECT_GT(ink, 0.25);
}

} // namespace
