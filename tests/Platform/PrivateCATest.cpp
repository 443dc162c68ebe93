/*
 * Makes layers, filters and other objects from class names, and checks that each private feature
 * is used only when the runtime has it. The tests first try a feature as it stands, then hide its
 * selector or unregister its class and expect a refusal or a fallback. Those changes reach the
 * whole process, so each such test holds a guard that undoes them. The colour matrix test needs no
 * runtime changes and checks the bytes handed over.
 */
#include "Platform/PrivateCA.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ObjC/ObjC.h"
#include "QuartzCore/Filter.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/RenderContext.h"
#include "CoreGraphics/ColorSpace.h"

using namespace corvane;

namespace {
// Each test puts the runtime back as it found it.
struct RuntimeRestore {
    // Done in a destructor so that it also runs when a failed ASSERT leaves the test early.
    ~RuntimeRestore() { objc::unhideAll(); }
};
} // namespace

TEST(PrivateCA, MakesOnlyWhatExistsAndDescendsFromTheRightBase)
{
    RuntimeRestore restore;
    // This class exists but is no layer, and the next does not exist; both give nothing.
    EXPECT_FALSE(PrivateCA::makeLayer("NSObject"));
    EXPECT_FALSE(PrivateCA::makeLayer("NoSuchLayer"));
    const auto plain = PrivateCA::makeLayer("CALayer");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->className(), "CALayer");
    const auto backdrop = PrivateCA::makeLayer(PrivateCA::backdropLayerClass);
    ASSERT_TRUE(backdrop);
    EXPECT_EQ(backdrop->className(), "CABackdropLayer");
    EXPECT_TRUE(PrivateCA::makeObject(PrivateCA::sdfFillEffectClass));

    const auto blur = PrivateCA::makeFilter(PrivateCA::gaussianBlurFilter);
    ASSERT_TRUE(blur);
    const auto keys = PrivateCA::inputKeys(blur);
    EXPECT_NE(std::find(keys.begin(), keys.end(), "inputRadius"), keys.end());
    PrivateCA::setFilterInput(blur, "inputRadius", ns::Any(12.0));
    EXPECT_EQ(blur->value("inputRadius").number(), 12.0);
    EXPECT_TRUE(PrivateCA::inputKeys(nullptr).empty());

    // Comes last because the makers above need these classes.
    objc::unregisterClass(PrivateCA::backdropLayerClass);
    EXPECT_FALSE(PrivateCA::makeLayer(PrivateCA::backdropLayerClass));
    objc::unregisterClass("CAFilter");
    EXPECT_FALSE(PrivateCA::makeFilter(PrivateCA::gaussianBlurFilter));
}

TEST(PrivateCA, GuardedSettersAskForTheSetter)
{
    RuntimeRestore restore;
    const auto layer = PrivateCA::makeLayer("CALayer");
    ASSERT_TRUE(layer);
    // An empty name is refused as well, since it names no setter.
    EXPECT_FALSE(PrivateCA::hasProperty(*layer, ""));
    EXPECT_TRUE(PrivateCA::hasProperty(*layer, "opacity"));
    EXPECT_TRUE(PrivateCA::set(*layer, "opacity", ns::Any(0.5)));
    EXPECT_EQ(layer->value("opacity").number(), 0.5);

    const auto filter = PrivateCA::makeFilter("gaussianBlur");
    ASSERT_TRUE(filter);
    EXPECT_FALSE(PrivateCA::hasProperty(*filter, "type"));  // read-only
    // A refused set returns false and leaves the old value, so the type still reads gaussianBlur.
    EXPECT_FALSE(PrivateCA::set(*filter, "type", ns::Any(std::string("colorMatrix"))));
    EXPECT_EQ(*filter->value("type").string(), "gaussianBlur");

    // The call turns group blending off on the layer, and its result says whether the setter was
    // there to do so.
    EXPECT_TRUE(PrivateCA::passesBlending(*layer));
    EXPECT_EQ(layer->value("allowsGroupBlending").boolean(), false);
    objc::hideSelector("CALayer", "setAllowsGroupBlending:");
    // Hiding works on the class, so a layer made afterwards lacks the setter too.
    const auto other = PrivateCA::makeLayer("CALayer");
    EXPECT_FALSE(PrivateCA::passesBlending(*other));
}

TEST(PrivateCA, ContentsChangedFallsBackToResettingTheSameContents)
{
    RuntimeRestore restore;
    const auto layer = PrivateCA::makeLayer("CALayer");
    // Only its identity matters: the checks below ask for this same object back.
    const auto marker = PrivateCA::makeObject("NSObject");
    layer->setValue("contents", ns::Any::object(marker));
    // The private selector is told; the contents are left alone.
    PrivateCA::contentsChanged(*layer);
    EXPECT_EQ(layer->contentsChangedCount(), 1);
    EXPECT_EQ(layer->value("contents").object<objc::Object>(), marker);

    objc::hideSelector("CALayer", "setContentsChanged");
    EXPECT_FALSE(layer->responds("setContentsChanged"));
    PrivateCA::contentsChanged(*layer);
    // Still 1 from the first call: the fallback sets the contents again and does not reach the
    // counter.
    EXPECT_EQ(layer->contentsChangedCount(), 1);
    EXPECT_EQ(layer->value("contents").object<objc::Object>(), marker);

    // No render context yet: no colour space; in a context, the context's.
    EXPECT_FALSE(PrivateCA::contextColorSpace(*layer));
    layer->setRenderContext(ca::RenderContext::make(cg::ColorSpace::named(cg::colorspacename::displayP3)));
    const auto space = PrivateCA::contextColorSpace(*layer);
    ASSERT_TRUE(space);
    EXPECT_EQ(space->name(), cg::colorspacename::displayP3);
    // Without the private selector: none.
    objc::hideSelector("CALayer", "context");
    // The layer still has the context given above, so only the hidden selector can explain the
    // missing colour space.
    EXPECT_FALSE(PrivateCA::contextColorSpace(*layer));
}

TEST(PrivateCA, ColorMatrixIdentityIsEightyBytes)
{
    const PrivateCA::ColorMatrix identity;
    const auto value = identity.value();
    EXPECT_EQ(value.objCType, "{CAColorMatrix=ffffffffffffffffffff}");
    // Twenty floats of 4 bytes each, one for each f in the type string.
    ASSERT_EQ(value.bytes.size(), 80u);
    float floats[20];
    std::memcpy(floats, value.bytes.data(), 80);
    // Four rows of five, so the diagonal is at row * 5 + row: 0, 6, 12 and 18. The fifth column is
    // all zero.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(floats[i], (i == 0 || i == 6 || i == 12 || i == 18) ? 1.0f : 0.0f) << i;
    PrivateCA::ColorMatrix tinted;
    tinted.m15 = 0.25f;
    EXPECT_NE(tinted, identity);
    const auto back = tinted.value().get<std::array<float, 20>>(PrivateCA::ColorMatrix::objCType);
    ASSERT_TRUE(back);
    // m15 is the fifth entry of the first row, hence index 4.
    EXPECT_EQ((*back)[4], 0.25f);
}
