// The soon row and the thumbnail row in a window, light and dark, written through the snapshot
// tool under build/pictures/ for a person to look at.

#include "SettingsFixture.h"

#include "Settings/SettingsSnapshot.h"
#include "Settings/SettingsSoonRow.h"
#include "Settings/SettingsThumbnailRow.h"

#include "CoreGraphics/Color.h"
#include "ImageIO/ImageSource.h"

namespace {

using settingstest::SettingsTest;

class Swatch final : public settingstest::FlippedView {
public:
    Swatch(std::shared_ptr<const cg::Color> colour) : colour_(std::move(colour)) {}
    void draw(const cg::Rect&) override {
        auto& cg = ns::GraphicsContext::current()->cgContext();
        cg.setFillColor(colour_);
        cg.fill(bounds().insetBy(4, 4));
    }

private:
    std::shared_ptr<const cg::Color> colour_;
};

TEST_F(SettingsTest, TheSoonAndThumbnailRowsArePictured) {
    auto soon = corvane::SettingsSoonRow::make("App Library", corvane::SettingsTile::make("square.stack.3d.up", nullptr, 0.5, 0.5, 0.9, 0.6));
    soon->setFrame({28, 40, 363, 42});
    content->addSubview(soon);
    std::vector<corvane::SettingsThumbnailRow::Choice> choices;
    for (const auto& c : {cg::Color::srgb(0.2, 0.5, 0.9, 1), cg::Color::srgb(0.9, 0.5, 0.2, 1), cg::Color::srgb(0.3, 0.7, 0.4, 1)})
        choices.push_back({"Style", std::make_shared<Swatch>(c)});
    auto thumbnails = corvane::SettingsThumbnailRow::make("Dock icon", choices, 1, {});
    thumbnails->setFrame({28, 90, 363, 58});
    content->addSubview(thumbnails);
    dispatch::mainLoop().runUntilIdle();

    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        const std::string path = settingstest::picturePath(std::string("settings-rows-") + (dark ? "dark" : "light") + ".png");
        ASSERT_EQ(corvane::SettingsSnapshot::render(*window, dark, path), std::nullopt);
        const auto source = cg::ImageSource::make(ns::URL::fileURL(path));
        ASSERT_NE(source, nullptr);
        const auto image = source->createImageAtIndex(0);
        ASSERT_NE(image, nullptr);
        // The chosen thumbnail's ring is drawn in the accent colour, left of its picture.
        const cg::Rect ring = thumbnails->stripView()->thumbnails()[1]->convertTo(
            thumbnails->stripView()->thumbnails()[1]->ring()->frame(), nullptr);
        const double top = window->frame().size.height;
        const auto edge = image->pixel(std::size_t((ring.minX() + 1.2) * 2), std::size_t((top - ring.midY()) * 2));
        ASSERT_TRUE(edge);
        EXPECT_GT((*edge)[2], (*edge)[0] + 0.2);  // the default accent is blue
    }
}

} // namespace
