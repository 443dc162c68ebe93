/*
 * Builds the update window's small AppKit pieces and measures their text. A rounded button and a
 * label's width both come from laying out the string in a font and raising the result to the half
 * point, so their edges fall on half points. A button also carries the object that runs its
 * closure, which ties the closure's life to the button's.
 */
#include "Updates/UpdateKit.h"

#include "AppKit/Font.h"
#include "AppKit/Image.h"
#include "AppKit/StringDrawing.h"
#include "CoreGraphics/ColorSpace.h"
#include "Updates/KitClosureTarget.h"

namespace corvane {

namespace {
// One key for every button's closure target.
const char targetKey = 0;
}

std::shared_ptr<const cg::Color> kitColor(double r, double g, double b, double a) {
    // Built once, on the first call, and then shared by every colour made here.
    static const auto space = cg::ColorSpace::sRGB();
    return cg::Color::make(space, {r, g, b, a});
}

std::shared_ptr<ns::Button> makeRoundedButton(const std::string& title, std::function<void()> action) {
    auto target = std::make_shared<KitClosureTarget>(std::move(action));
    auto button = ns::Button::make(title);
    button->setTarget(target);
    button->setAction("fire");
    button->setBezelStyle(ns::BezelStyle::rounded);
    button->setControlSize(ns::ControlSize::regular);
    ct::Attributes attributes;
    attributes.font = ns::Font::systemFont(13)->ctFont();
    // The title is measured in the 13-point system font: a width of 41.3 is raised to 41.5, which
    // makes the button 65.5 wide.
    const double width = ns::size(ct::AttributedString(title, attributes)).width;
    button->setFrameSize({roundedButtonWidth(width), 24});
    // An AppKit control does not retain its target, so this association is what keeps the closure
    // target alive after the function returns.
    button->setAssociatedObject(&targetKey, ns::Any::object(target));
    return button;
}

double textWidth(const ns::TextField& label) {
    ct::Attributes attributes;
    auto font = label.font();
    attributes.font = (font ? font : ns::Font::systemFont(13))->ctFont();
    return halfRaise(ns::size(ct::AttributedString(label.stringValue(), attributes)).width);
}

std::shared_ptr<ns::ImageView> makeSymbolView(const std::string& name, std::shared_ptr<ns::Color> tint, double pointSize,
                                              double weight) {
    auto view = std::make_shared<ns::ImageView>();
    std::shared_ptr<ns::Image> image;
    if (auto symbol = ns::Image::systemSymbol(name))
        image = symbol->withSymbolConfiguration(ns::SymbolConfiguration::make(pointSize, weight));
    view->setImage(image);
    view->setContentTintColor(std::move(tint));
    view->setImageScaling(ns::ImageScaling::none);
    view->setFrameSize(image ? image->size() : cg::Size{0, 0});
    return view;
}

bool isDarkAppearance(const ns::Appearance& appearance) {
    // When neither name matches, the result is empty and compares unequal, so the appearance
    // counts as light.
    return appearance.bestMatch({"NSAppearanceNameAqua", "NSAppearanceNameDarkAqua"}) == std::optional<std::string>("NSAppearanceNameDarkAqua");
}

} // namespace corvane
