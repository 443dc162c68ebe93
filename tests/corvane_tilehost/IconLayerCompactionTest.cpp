// Icon-layer compaction over stand-ins of the private icon classes, registered here with the
// keys and initialisers the host reaches by name.

#include "corvane_tilehost/IconLayerCompaction.h"

#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Context.h"
#include "CoreGraphics/Image.h"
#include "ObjC/ObjC.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Tests that touch these classes must call this first, because the helpers below look the classes
// up by name and use the result without a check.
void registerIconClasses() {
    // The static's initialiser runs on the first call in the process and later calls skip it, so
    // the class names are not registered twice.
    static const bool once = [] {
        objc::registerClass("ISIconLayerGroup", "NSObject", {objc::Key::stored("layers")});
        auto element = objc::registerClass("ISIconLayerElement", "NSObject",
                                           {objc::Key::stored("images"), objc::Key::stored("opacities"),
                                            objc::Key::stored("effects"), objc::Key::stored("fillColors")});
        // Stores the images and nothing else. Opacities, effects and fill colours stay unset on an
        // element made this way, so finding them on a rebuilt element shows that compaction
        // carried them over.
        element->addMethod("initWithImages:", "@@:@", [](objc::Object& self, std::vector<ns::Any>& a) -> ns::Any {
            self.setValue("images", a.at(0));
            return ns::Any::object(self.shared_from_this());
        });
        // `largest` starts as false and the initialiser below leaves it alone, so a true value
        // read later was set by compaction.
        auto image = objc::registerClass("IFImage", "NSObject",
                                         {objc::Key::stored("CGImage"), objc::Key::stored("scale"),
                                          objc::Key::stored("largest", ns::Any(false))});
        // The arguments follow the selector and its type string: a[0] is the CGImage pointer and
        // a[1] the scale as a double.
        image->addMethod("initWithCGImage:scale:", "@@:^{CGImage=}d", [](objc::Object& self, std::vector<ns::Any>& a) -> ns::Any {
            self.setValue("CGImage", a.at(0));
            self.setValue("scale", a.at(1));
            return ns::Any::object(self.shared_from_this());
        });
        // Inherits the keys and initWithImages: from ISIconLayerElement, so the hidden fill colour
        // setter is what sets it apart.
        objc::registerClass("FixedFillElement", "ISIconLayerElement");
        objc::registerClass("IconView", "NSObject", {objc::Key::stored("layerGroups")});
        objc::registerClass("PlainView", "NSObject");
        return true;
    }();
    (void)once;
    // An element whose fill colours can be read but not set; hidden on every call, since a test
    // that brings hidden names back (objc::unhideAll) may have run before.
    objc::lookUpClass("FixedFillElement")->hideSelector("setFillColors:");
}

// Draws a solid picture at 8 bits per component, so a 16-bit result can't be the source handed
// back. The grey variant has one colour channel and no alpha, which gives compaction a source
// outside RGB.
std::shared_ptr<cg::Image> picture(std::size_t width, std::size_t height, bool grey = false) {
    auto space = grey ? cg::ColorSpace::named(cg::colorspacename::genericGrayGamma2_2) : cg::ColorSpace::sRGB();
    auto c = grey ? cg::Context::make(nullptr, width, height, 8, 0, space, 0)
                  : cg::Context::make(nullptr, width, height, 8, 0, space, cg::bitmapinfo::premultipliedLast);
    c->setFillColor(1, 0, 0, 1);
    c->fill(cg::Rect{0, 0, cg::Float(width), cg::Float(height)});
    return c->makeImage();
}

// An empty `scale` leaves the key unset, which makes a missing scale a different case from a scale
// of zero.
std::shared_ptr<objc::Object> image(std::shared_ptr<cg::Image> p, ns::Any scale = ns::Any(2.0)) {
    auto i = objc::lookUpClass("IFImage")->make();
    i->setValue("CGImage", ns::Any::of(std::move(p)));
    if (!scale.isEmpty()) i->setValue("scale", scale);
    return i;
}

// Opacities and fill colours get recognisable values, so comparing them after a rebuild doesn't
// just compare two empty lists.
std::shared_ptr<objc::Object> element(std::vector<std::shared_ptr<objc::Object>> images, const char* cls = "ISIconLayerElement") {
    auto e = objc::lookUpClass(cls)->make();
    objc::AnyArray list;
    for (auto& i : images) list.push_back(ns::Any::object(i));
    e->setValue("images", ns::Any::of(list));
    e->setValue("opacities", ns::Any::of(objc::AnyArray{ns::Any(0.5)}));
    e->setValue("effects", ns::Any::of(objc::AnyArray{}));
    e->setValue("fillColors", ns::Any::of(objc::AnyArray{ns::Any("red")}));
    return e;
}

// The group is kept beside the view so that a test can read the layer list again after compaction
// has worked through the view.
struct Icon {
    std::shared_ptr<objc::Object> view, group;
};

Icon icon(std::vector<std::shared_ptr<objc::Object>> elements) {
    auto group = objc::lookUpClass("ISIconLayerGroup")->make();
    objc::AnyArray layers;
    for (auto& e : elements) layers.push_back(ns::Any::object(e));
    group->setValue("layers", ns::Any::of(layers));
    auto view = objc::lookUpClass("IconView")->make();
    view->setValue("layerGroups", ns::Any::of(objc::AnyArray{ns::Any::object(group)}));
    return {view, group};
}

// Reads the list from the group at each call, so after compaction it gives the replacement
// element, or the very same object if none was made.
std::shared_ptr<objc::Object> layer(const Icon& i, std::size_t n) {
    return i.group->value("layers").as<objc::AnyArray>()->at(n).object<objc::Object>();
}

std::shared_ptr<objc::Object> imageOf(const std::shared_ptr<objc::Object>& element, std::size_t n) {
    return element->value("images").as<objc::AnyArray>()->at(n).object<objc::Object>();
}

std::shared_ptr<cg::Image> cgImage(const std::shared_ptr<objc::Object>& i) {
    return *i->value("CGImage").as<std::shared_ptr<cg::Image>>();
}

} // namespace

// The longer side sets the factor: 1024 to 256 is a quarter, so 512 becomes 128. The scale stays
// 2.0 although the pixels shrink.
TEST(IconLayerCompaction, ShrinksALargeImageToTheLimitKeepingItsScale) {
    registerIconClasses();
    auto old = element({image(picture(1024, 512))});
    const Icon i = icon({old});
    compactIconLayers(*i.view, 256);
    const auto rebuilt = layer(i, 0);
    ASSERT_NE(rebuilt, old);
    const auto small = imageOf(rebuilt, 0);
    EXPECT_EQ(cgImage(small)->width(), 256u);
    EXPECT_EQ(cgImage(small)->height(), 128u);
    EXPECT_EQ(small->value("scale"), ns::Any(2.0));
    EXPECT_EQ(small->value("largest"), ns::Any(true));
    EXPECT_EQ(cgImage(small)->bitsPerComponent(), 16u);
    // The old element is still intact here, since compaction put a new one in the list, and so it
    // can serve as the reference.
    EXPECT_EQ(rebuilt->value("opacities"), old->value("opacities"));
    EXPECT_EQ(rebuilt->value("fillColors"), old->value("fillColors"));
    const auto p = cgImage(small)->pixel(10, 10);
    ASSERT_TRUE(p);
    EXPECT_NEAR((*p)[0], 1.0, 0.01);
    // Once compacted, a later call (even with a larger limit) changes nothing.
    compactIconLayers(*i.view, 512);
    EXPECT_EQ(layer(i, 0), rebuilt);
    EXPECT_EQ(imageOf(layer(i, 0), 0), small);
}

TEST(IconLayerCompaction, LeavesImagesAtTheLimitOrWithoutAUsableScale) {
    registerIconClasses();
    // The longer side equals the limit of 256 exactly, and only a larger one is shrunk.
    auto atLimit = image(picture(256, 100));
    auto noScale = image(picture(1024, 1024), ns::Any());
    auto zeroScale = image(picture(1024, 1024), ns::Any(0.0));
    auto alone = element({atLimit, noScale, zeroScale});
    auto big = image(picture(600, 300));
    // One image that must stay and one that must shrink: the element is rebuilt for the second,
    // and the first has to reappear in it as the same object. 600 by 300 times 256/600 gives 256
    // by 128.
    auto mixed = element({zeroScale, big});
    const Icon i = icon({alone, mixed});
    compactIconLayers(*i.view, 256);
    EXPECT_EQ(layer(i, 0), alone);  // nothing in it changed: not rebuilt
    const auto rebuilt = layer(i, 1);
    ASSERT_NE(rebuilt, mixed);
    EXPECT_EQ(imageOf(rebuilt, 0), zeroScale);
    EXPECT_EQ(cgImage(imageOf(rebuilt, 1))->width(), 256u);
    EXPECT_EQ(cgImage(imageOf(rebuilt, 1))->height(), 128u);
}

TEST(IconLayerCompaction, NeverRebuildsAnElementWhoseFillColoursCannotBeSet) {
    registerIconClasses();
    // At 1024 pixels against a limit of 128 this image would otherwise be shrunk. A rebuilt
    // element could not be given its fill colours, so the whole element stays as it was.
    auto fixed = element({image(picture(1024, 1024))}, "FixedFillElement");
    const Icon i = icon({fixed});
    compactIconLayers(*i.view, 128);
    EXPECT_EQ(layer(i, 0), fixed);
    EXPECT_EQ(cgImage(imageOf(fixed, 0))->width(), 1024u);
}

TEST(IconLayerCompaction, DrawsAnImageOutsideRGBInExtendedDisplayP3) {
    registerIconClasses();
    // The source is grey, so its own colour space can't serve for the RGB result and the name
    // checked below must come from compaction's choice.
    const Icon i = icon({element({image(picture(512, 512, true))})});
    compactIconLayers(*i.view, 64);
    const auto small = cgImage(imageOf(layer(i, 0), 0));
    EXPECT_EQ(small->width(), 64u);
    EXPECT_EQ(small->colorSpace()->name(), cg::colorspacename::extendedDisplayP3);
}

TEST(IconLayerCompaction, IgnoresAViewWithoutLayerGroupsOrTheIconClasses) {
    registerIconClasses();
    auto plain = objc::lookUpClass("PlainView")->make();
    compactIconLayers(*plain, 64);  // answers no layerGroups: nothing to do, nothing breaks
    auto old = element({image(picture(512, 512))});
    const Icon i = icon({old});
    // This has to follow the building of the icon, since image() looks the class up too. The
    // 512-pixel image is over the limit of 64, so the element stays only because no class is found
    // to make the smaller image.
    objc::unregisterClass("IFImage");
    compactIconLayers(*i.view, 64);
    objc::unhideAll();
    EXPECT_EQ(layer(i, 0), old);
}
