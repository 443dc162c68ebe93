// A window holding every control, in light and dark, written under build/pictures/ for a
// person to look at; the test checks that the controls and their text really drew.

#include "AppKitFixture.h"
#include "CoreGraphics/Context.h"
#include "CoreGraphics/Image.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {

using appkittest::AppKitTest;

// Gives the full path for a picture. CORVANE_PICTURES_DIR chooses the folder, and an empty value
// counts as unset, so the build directory's pictures folder is used then. The folder is made here
// because the snapshot is written straight to the returned path. create_directories accepts a
// folder that already exists and throws if it cannot make one, which ends the test.
std::string picturePath(const std::string& name) {
    const char* dir = std::getenv("CORVANE_PICTURES_DIR");
    const std::string folder = dir && *dir ? std::string(dir) : std::string(CORVANE_BINARY_DIR) + "/pictures";
    std::filesystem::create_directories(folder);
    return folder + "/" + name;
}

// build() fills one window, and the test then redraws that same window in both appearances. The
// window, the label and the text view are kept as members because the test needs them after
// build() returns, the last two to find their ink. The other controls are locals that live on only
// through the view tree.
class ControlPictures : public AppKitTest {
public:
    std::shared_ptr<ns::Window> window;
    std::shared_ptr<ns::TextField> label;
    std::shared_ptr<ns::TextView> text;

    void build() {
        window = makeWindow({100, 100, 460, 340});
        window->setTitle("Controls");
        auto content = std::make_shared<ns::View>(cg::Rect{0, 0, 460, 340});
        window->setContentView(content);
        // Adds a view at a distance from the top, while AppKit's y runs up from the bottom. A
        // search field 22 points high at topY 162 gets y = 340 - 162 - 22 = 156. The height is
        // read here, so a control must have its final size before it is placed. The 340 has to
        // match the content view's height.
        auto place = [&](const std::shared_ptr<ns::View>& v, cg::Float x, cg::Float topY) {
            // y from the top, as a person reads the picture.
            v->setFrameOrigin({x, 340 - topY - v->frame().size.height});
            content->addSubview(v);
        };
        label = ns::TextField::label("A label in the system font");
        place(label, 20, 16);
        auto wrapping = ns::TextField::wrappingLabel("A wrapping label that breaks its words at a preferred width of 180 points.");
        // The preferred width has to be set before sizeToFit, since the height of the wrapped text
        // depends on where its lines break, and place() then reads that height.
        wrapping->setPreferredMaxLayoutWidth(180);
        wrapping->sizeToFit();
        place(wrapping, 20, 40);
        auto truncated = ns::TextField::label("A label too long for its frame ends in an ellipsis");
        truncated->setLineBreakMode(ct::LineBreakMode::byTruncatingTail);
        // The label came sized for its whole text. Narrowing the width while keeping the height
        // leaves one line that no longer fits, which is what brings out the ellipsis.
        truncated->setFrameSize({180, truncated->frame().size.height});
        place(truncated, 20, 104);
        ct::Attributes underlined;
        underlined.font = ns::Font::systemFont(11)->ctFont();
        underlined.underlineStyle = 1;
        auto link = ns::TextField::label(ct::AttributedString("An underlined link label", underlined));
        link->setTextColor(ns::Color::secondaryLabelColor());
        place(link, 240, 300);
        auto field = ns::TextField::textField("Editable text");
        field->setFrameSize({180, 22});
        place(field, 20, 130);
        auto search = ns::SearchField::make({0, 0, 180, 22});
        search->setPlaceholderString("Search");
        place(search, 20, 162);
        auto searching = ns::SearchField::make({0, 0, 180, 22});
        searching->setStringValue("notes");
        place(searching, 20, 192);
        text = ns::TextView::make({0, 0, 180, 60});
        text->setEditable(false);
        text->setTextContainerInset({4, 4});
        text->setString("A text view, not editable, with a 4-point inset.");
        place(text, 20, 226);

        auto push = ns::Button::make("Push");
        place(push, 240, 16);
        auto def = ns::Button::make("Default");
        // Return as key equivalent is what makes a push button the default one, so this button
        // shows the default look beside the plain "Push".
        def->setKeyEquivalent("\r");
        place(def, 330, 16);
        auto glass = ns::Button::make("Glass capsule");
        glass->setBezelStyle(ns::BezelStyle::glass);
        glass->setBorderShape(ns::BorderShape::capsule);
        glass->setControlSize(ns::ControlSize::large);
        glass->sizeToFit();
        place(glass, 240, 50);
        auto destructive = ns::Button::make("Delete");
        destructive->setHasDestructiveAction(true);
        place(destructive, 370, 50);
        auto disabled = ns::Button::make("Disabled");
        disabled->setEnabled(false);
        place(disabled, 240, 90);
        auto image = ns::Button::make(ns::Image::systemSymbol("xmark.circle.fill"));
        image->setBordered(false);
        place(image, 340, 92);
        auto check = ns::Button::checkbox("Check box");
        check->setState(ns::ControlStateValue::on);
        place(check, 240, 124);
        auto on = ns::Switch::make();
        on->setState(ns::ControlStateValue::on);
        place(on, 240, 150);
        auto off = ns::Switch::make();
        place(off, 300, 150);
        auto popup = ns::PopUpButton::make();
        popup->addItems({"Automatic", "Light", "Dark"});
        popup->selectItem(1);
        popup->sizeToFit();
        place(popup, 240, 184);
        auto plain = ns::PopUpButton::make();
        plain->addItems({"Borderless"});
        plain->setBordered(false);
        plain->sizeToFit();
        place(plain, 350, 186);
        auto bar = std::make_shared<ns::ProgressIndicator>(cg::Rect{0, 0, 180, 20});
        bar->setIndeterminate(false);
        bar->setDoubleValue(60);
        place(bar, 240, 220);
        auto spinner = std::make_shared<ns::ProgressIndicator>(cg::Rect{0, 0, 32, 32});
        spinner->setStyle(ns::ProgressIndicatorStyle::spinning);
        place(spinner, 240, 250);
        spinner->startAnimation();
        // Moves the test clock by three frames, so the spinner is pictured at the same step of its
        // turn on each run. The extra 0.001 keeps rounding from leaving the third tick just out of
        // reach. This must follow startAnimation, because an indicator that is not started ignores
        // the clock.
        clock.advance(ns::ProgressIndicator::frameInterval * 3 + 0.001);
        window->makeKeyAndOrderFront();
    }

    // Weighs red, green and blue by the Rec. 709 factors, which add up to 1, so white gives 1 and
    // black 0. Alpha, p[3], is left out.
    static double luminance(const std::array<float, 4>& p) { return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]; }
};

TEST_F(ControlPictures, AWindowOfEveryControlIsDrawnInLightAndDark) {
    build();
    std::vector<double> backgrounds, inks;
    // The order of the two appearances fixes the indexes used at the end: backgrounds[0] is light
    // and backgrounds[1] is dark.
    for (auto [appearance, name] : {std::pair{ns::Appearance::aqua(), "light"}, std::pair{ns::Appearance::darkAqua(), "dark"}}) {
        SCOPED_TRACE(name);
        window->setAppearance(appearance);
        // Lets work already queued on the main loop run before the window is captured in its new
        // appearance.
        dispatch::mainLoop().runUntilIdle();
        const std::string path = picturePath(std::string("appkit-controls-") + name + ".png");
        // The picture is written before any pixel is checked, so a failed check below still leaves
        // a file to look at.
        ASSERT_TRUE(window->writeSnapshotPNG(path));
        EXPECT_TRUE(std::filesystem::exists(path));
        auto shot = window->snapshot();
        ASSERT_NE(shot, nullptr);
        auto image = shot->makeImage();
        const double scale = window->backingScaleFactor();
        // Each text's ink: the pixel farthest from the window background within its frame.
        const double windowHeight = window->frame().size.height;
        // The background sample lies at x 440, 20 points above the window's bottom edge, a spot
        // that build() leaves free of controls. Image rows count from the top, hence windowHeight
        // - 20. A control placed over this spot would spoil both comparisons.
        const auto bg = image->pixel(std::size_t(440 * scale), std::size_t((windowHeight - 20) * scale)).value();
        double ink = 0;
        for (const ns::View* v : {static_cast<const ns::View*>(label.get()), static_cast<const ns::View*>(text.get())}) {
            // Converting to a null view gives window coordinates with y running up. The next line
            // turns the frame's upper edge into a distance from the top, to match the rows of the
            // image.
            const cg::Rect f = v->convertTo(v->bounds(), nullptr);
            const double top = windowHeight - f.maxY();
            double farthest = 0;
            // Half-point steps touch each pixel at a scale of 2: x = 20.5 becomes column 41. At a
            // scale of 1 they merely read pixels twice.
            for (double y = top; y < top + f.size.height; y += 0.5)
                for (double x = f.minX(); x < f.maxX(); x += 0.5) {
                    const auto p = image->pixel(std::size_t(x * scale), std::size_t(y * scale)).value();
                    const double d = std::abs(luminance(p) - luminance(bg));
                    if (d > farthest) farthest = d, ink = luminance(p);
                }
            // A frame where no text was drawn would stay near 0. The limit asks for clear contrast
            // in either direction, so it holds for dark and for light text.
            EXPECT_GT(farthest, 0.4);
            inks.push_back(ink);
        }
        backgrounds.push_back(luminance(bg));
    }
    // Dark text on a light window, light text on a dark one.
    EXPECT_GT(backgrounds[0], backgrounds[1]);
    // Two texts in two appearances give four inks, in the order light label, light text view, dark
    // label, dark text view. The assertion stops the test before the indexing below could run past
    // the end.
    ASSERT_EQ(inks.size(), 4u);
    EXPECT_LT(inks[0], inks[2]);  // the label
    EXPECT_LT(inks[1], inks[3]);  // the text view
}

} // namespace
