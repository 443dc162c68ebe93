/*
 * Checks the layer tree and its geometry, key-value access, the runtime classes and filter types
 * behind it, and the transform arithmetic. Most tests build small trees, change them through
 * setters, key paths or selectors, and read the result back through another route, so that the
 * routes must agree. The class registry and the filter types are shared between tests, so a test
 * that alters them restores them before it ends. Several tests also run the main loop until idle
 * at the end, to leave no queued work for the next.
 */
#include "ObjC/ObjC.h"
#include "QuartzCore/Classes.h"
#include "QuartzCore/Filter.h"
#include "QuartzCore/Layer.h"
#include "QuartzCore/RenderContext.h"
#include "QuartzCore/Transaction.h"

#include "Dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ca::Layer;

// Lists the names of the direct sublayers in their stored order, so that one comparison checks
// both membership and order.
std::vector<std::string> names(const Layer& parent) {
    std::vector<std::string> out;
    for (auto& l : parent.sublayers()) out.push_back(l->name());
    return out;
}

std::shared_ptr<Layer> named(const char* n) {
    auto l = Layer::make();
    l->setName(n);
    return l;
}

TEST(Layer, SublayersKeepTheOrderOfEveryInsertion) {
    auto root = Layer::make();
    auto a = named("a"), b = named("b"), c = named("c"), d = named("d"), e = named("e");
    root->addSublayer(a);
    root->addSublayer(b);
    root->insertSublayer(c, 0);
    EXPECT_EQ(names(*root), (std::vector<std::string>{"c", "a", "b"}));
    // Above means just after the sibling in the list, and below just before it: d follows c here,
    // and e then goes in front of b.
    root->insertSublayerAbove(d, c);
    EXPECT_EQ(names(*root), (std::vector<std::string>{"c", "d", "a", "b"}));
    root->insertSublayerBelow(e, b);
    EXPECT_EQ(names(*root), (std::vector<std::string>{"c", "d", "a", "e", "b"}));
    // Once a is taken out, c, d, e, b remain; index 99 is past the end, so a goes last.
    root->insertSublayer(a, 99);  // clamped, and moved rather than duplicated
    EXPECT_EQ(names(*root), (std::vector<std::string>{"c", "d", "e", "b", "a"}));
    auto f = named("f");
    // The new layer takes the old one's index, and the old one loses its superlayer.
    root->replaceSublayer(d, f);
    EXPECT_EQ(names(*root), (std::vector<std::string>{"c", "f", "e", "b", "a"}));
    EXPECT_EQ(d->superlayer(), nullptr);
    e->removeFromSuperlayer();
    EXPECT_EQ(names(*root), (std::vector<std::string>{"c", "f", "b", "a"}));
    EXPECT_EQ(f->superlayer(), root);
    // Moving a layer to another parent takes it from the first.
    auto other = Layer::make();
    other->addSublayer(b);
    EXPECT_EQ(names(*root), (std::vector<std::string>{"c", "f", "a"}));
    EXPECT_EQ(b->superlayer(), other);
    EXPECT_EQ(root->sublayerNamed("a"), a);
}

TEST(Layer, FrameIsDerivedFromBoundsPositionAnchorAndTransform) {
    ca::Transaction::setDisableActions(true);
    auto l = Layer::make();
    // Setting the frame stores a size and a centre: with the anchor in the middle, the position is
    // (10 + 100 / 2, 20 + 50 / 2) = (60, 45).
    l->setFrame({10, 20, 100, 50});
    EXPECT_EQ(l->bounds(), cg::Rect(0, 0, 100, 50));
    EXPECT_EQ(l->position(), (cg::Point{60, 45}));
    // Moving the anchor leaves bounds and position alone, so the frame shifts: its origin corner
    // now sits on the position.
    l->setAnchorPoint({0, 0});
    EXPECT_EQ(l->frame(), cg::Rect(60, 45, 100, 50));
    l->setAnchorPoint({0.5, 0.5});
    // Scaling acts about the anchor. The 200 x 100 box is centred on (60, 45), so its origin is
    // (60 - 100, 45 - 50) = (-40, -5).
    l->setTransform(ca::Transform3D::makeScale(2, 2));
    EXPECT_EQ(l->frame(), cg::Rect(-40, -5, 200, 100));
    dispatch::mainLoop().runUntilIdle();
}

TEST(Layer, ConvertsPointsThroughPositionsAndTransforms) {
    ca::Transaction::setDisableActions(true);
    auto root = Layer::make();
    root->setBounds({0, 0, 200, 200});
    auto child = Layer::make();
    child->setFrame({50, 50, 100, 100});
    root->addSublayer(child);
    auto grandchild = Layer::make();
    grandchild->setFrame({10, 10, 20, 20});
    child->addSublayer(grandchild);
    // The origins add up through the chain: 50 + 10 = 60 on each axis. The way back must undo that
    // exactly.
    EXPECT_EQ(grandchild->convertTo(cg::Point{0, 0}, root.get()), (cg::Point{60, 60}));
    EXPECT_EQ(grandchild->convertFrom(cg::Point{60, 60}, root.get()), (cg::Point{0, 0}));
    child->setTransform(ca::Transform3D::makeScale(2, 2));
    // Scaled about the child's centre (100, 100).
    const cg::Point p = grandchild->convertTo(cg::Point{0, 0}, root.get());
    // The unscaled point (60, 60) lies 40 before the centre. Doubled, that is 80, and 100 - 80 =
    // 20.
    EXPECT_DOUBLE_EQ(p.x, 20);
    EXPECT_DOUBLE_EQ(p.y, 20);
    // After scaling, the grandchild covers 20 to 60 in root and the child 0 to 200. So (21, 21)
    // hits the deepest layer, (15, 15) just misses it and falls to the child, and (-5, 5) lies
    // outside the root itself.
    EXPECT_EQ(root->hitTest({21, 21}), grandchild);
    EXPECT_EQ(root->hitTest({15, 15}), child);
    EXPECT_EQ(root->hitTest({-5, 5}), nullptr);
    // A hidden layer takes no hits, and the point falls through to the layer behind it.
    grandchild->setHidden(true);
    EXPECT_EQ(root->hitTest({21, 21}), child);

    // A flipped layer counts its sublayers' y from the top; a sublayer transform acts about
    // the superlayer's centre, perspective included.
    auto flipped = Layer::make();
    flipped->setFrame({0, 0, 100, 100});
    flipped->setGeometryFlipped(true);
    root->addSublayer(flipped);
    auto top = Layer::make();
    top->setFrame({0, 0, 10, 10});
    flipped->addSublayer(top);
    // Local y 0 is the flipped layer's top edge, which is at 100 in the root, where y runs
    // upwards.
    EXPECT_EQ(top->convertTo(cg::Point{0, 0}, root.get()), (cg::Point{0, 100}));
    ca::Transform3D perspective;
    perspective.m34 = -1.0 / 500;
    auto strip = Layer::make();
    strip->setFrame({0, 0, 200, 200});
    root->addSublayer(strip);
    auto card = Layer::make();
    // With no size, the frame's origin is also the layer's position, so converting (0, 0) follows
    // that single point through the perspective.
    card->setFrame({100, 100, 0, 0});
    strip->addSublayer(card);
    strip->setSublayerTransform(perspective);
    const cg::Point centre = card->convertTo(cg::Point{0, 0}, root.get());
    EXPECT_NEAR(centre.x, 100, 1e-9);  // the centre does not move
    EXPECT_NEAR(centre.y, 100, 1e-9);
    card->setZPosition(100);  // nearer: pushed out from the centre
    card->setFrame({150, 100, 0, 0});
    // The perspective divides by w = 1 - 100 / 500 = 0.8. The card is 50 from the centre, so it
    // lands 50 / 0.8 = 62.5 away, at 162.5.
    EXPECT_NEAR(card->convertTo(cg::Point{0, 0}, root.get()).x, 100 + 50 / (1 - 100.0 / 500), 1e-9);
    dispatch::mainLoop().runUntilIdle();
}

TEST(Layer, KeyPathsReachIntoStructuresTransformsAndNamedFilters) {
    ca::Transaction::setDisableActions(true);
    auto l = Layer::make();
    l->setPosition({1, 2});
    // Writing one component reads the structure, changes that field and stores it back, so y keeps
    // its 2.
    EXPECT_TRUE(l->setValueForKeyPath("position.x", ns::Any(7.0)));
    EXPECT_EQ(l->position(), (cg::Point{7, 2}));
    EXPECT_EQ(l->valueForKeyPath("position.y").number(), 2.0);
    l->setValueForKeyPath("bounds.size.width", ns::Any(30));
    EXPECT_EQ(l->bounds().size.width, 30);

    l->setTransform(ca::Transform3D::makeTranslation(5, 6));
    // Setting the scale must leave the translation already in the matrix alone, which is why m41
    // is checked as well.
    l->setValueForKeyPath("transform.scale", ns::Any(2.0));
    EXPECT_EQ(l->transform().m11, 2);
    EXPECT_EQ(l->transform().m22, 2);
    EXPECT_EQ(l->transform().m41, 5);
    EXPECT_EQ(l->valueForKeyPath("transform.translation.y").number(), 6.0);
    l->setValueForKeyPath("transform.translation.x", ns::Any(-3.0));
    EXPECT_EQ(l->transform().m41, -3);

    auto blur = ca::Filter::make("gaussianBlur");
    ASSERT_TRUE(blur);
    // The path segment after filters is matched against the filter's name, not its type, and the
    // write reaches the same object held here.
    blur->setName("blur");
    auto tint = ca::Filter::make("colorMatrix");
    tint->setName("tint");
    l->setFilters({tint, blur});
    EXPECT_TRUE(l->setValueForKeyPath("filters.blur.inputRadius", ns::Any(4.5)));
    EXPECT_EQ(blur->number("inputRadius"), 4.5);
    EXPECT_EQ(l->valueForKeyPath("filters.blur.inputRadius").number(), 4.5);
    // An unknown filter name makes the setter return false rather than add anything.
    EXPECT_FALSE(l->setValueForKeyPath("filters.missing.inputRadius", ns::Any(1.0)));

    // Arbitrary keyed values of any kind, and the layer's own keys through plain KVC.
    EXPECT_TRUE(l->setValue("corvane.nameFadeTurn", ns::Any(3)));
    EXPECT_EQ(l->value("corvane.nameFadeTurn").integer(), 3);
    EXPECT_TRUE(l->setValue("opacity", ns::Any(0.25)));
    EXPECT_FLOAT_EQ(l->opacity(), 0.25f);
    dispatch::mainLoop().runUntilIdle();
}

TEST(Layer, PrivateClassesAnswerTheirKeysAndCanBeTakenAway) {
    struct Row {
        const char* cls;
        const char* selector;
    };
    const std::vector<Row> rows = {
        {"CABackdropLayer", "setWindowServerAware:"}, {"CABackdropLayer", "setGroupName:"},
        {"CABackdropLayer", "setScale:"},             {"CASDFLayer", "setSmoothness:"},
        {"CASDFLayer", "setEffect:"},                 {"CASDFElementLayer", "setHitTestsAsFill:"},
        {"CAPortalLayer", "setSourceLayer:"},         {"CALayer", "setAllowsGroupBlending:"},
        {"CALayer", "setOpacity:"},                   {"CALayer", "setContentsChanged"},
    };
    for (auto& row : rows) {
        auto layer = Layer::make(row.cls);
        ASSERT_TRUE(layer) << row.cls;
        EXPECT_EQ(layer->className(), row.cls);
        EXPECT_TRUE(layer->responds(row.selector)) << row.cls << " " << row.selector;
    }
    // The extra selectors belong to the private classes and must not leak into a plain layer.
    EXPECT_FALSE(Layer::make()->responds("setWindowServerAware:"));
    auto effect = objc::lookUpClass("CASDFOutputEffect");
    ASSERT_TRUE(effect);
    EXPECT_TRUE(effect->make()->responds("setMaximum:"));
    // A registered class that is not a layer gives null, just like a missing one.
    EXPECT_FALSE(Layer::make("NSObject"));

    auto backdrop = Layer::make("CABackdropLayer");
    EXPECT_TRUE(backdrop->setValue("scale", ns::Any(0.5)));
    EXPECT_EQ(backdrop->value("scale").number(), 0.5);

    // Unregistering stands for a system without the class: making such a layer then gives null.
    // unhideAll brings it back, which later tests rely on because the registry is shared.
    objc::unregisterClass("CABackdropLayer");
    EXPECT_FALSE(Layer::make("CABackdropLayer"));
    objc::unhideAll();
    EXPECT_TRUE(Layer::make("CABackdropLayer"));
}

TEST(Layer, FiltersAreMadeByTypeThroughTheRuntime) {
    auto cls = objc::lookUpClass("CAFilter");
    ASSERT_TRUE(cls);
    ASSERT_TRUE(cls->responds("filterWithType:"));
    auto made = cls->perform("filterWithType:", {ns::Any("gaussianBlur")}).object<ca::Filter>();
    ASSERT_TRUE(made);
    // A new filter is named after its type until setName gives it another name.
    EXPECT_EQ(made->name(), "gaussianBlur");
    EXPECT_TRUE(made->responds("inputKeys"));
    const ns::Any answer = made->perform("inputKeys");
    auto keys = answer.as<objc::AnyArray>();
    ASSERT_TRUE(keys);
    EXPECT_NE(std::find(keys->begin(), keys->end(), ns::Any("inputRadius")), keys->end());
    EXPECT_TRUE(made->setValue("inputRadius", ns::Any(3.0)));
    EXPECT_TRUE(made->setValue("inputSomethingNew", ns::Any(1.0)));  // set without testing the key
    EXPECT_TRUE(cls->perform("filterWithType:", {ns::Any("variableBlur")}).object<ca::Filter>());

    ca::Filter::unregisterType("variableBlur");
    // With the type gone, the class method still answers, but with an empty value.
    EXPECT_TRUE(cls->perform("filterWithType:", {ns::Any("variableBlur")}).isEmpty());
    // Registering a known type again replaces its key list, so the filter reports exactly this one
    // key. resetTypes then undoes both this and the removal above.
    ca::Filter::registerType("gaussianBlur", {"inputRadius"});
    EXPECT_EQ(ca::Filter::make("gaussianBlur")->inputKeys(), std::vector<std::string>{"inputRadius"});
    ca::Filter::resetTypes();
    EXPECT_TRUE(ca::Filter::make("variableBlur"));
}

TEST(Layer, ContentsChangesAreCountedAndTheContextGivesItsColorSpace) {
    auto root = Layer::make();
    auto leaf = Layer::make();
    root->addSublayer(leaf);
    EXPECT_TRUE(leaf->perform("context").isEmpty());  // in no window
    // The context is set on the root alone; the leaf has to find it by way of its superlayers.
    root->setRenderContext(ca::RenderContext::make(cg::ColorSpace::named(cg::colorspacename::displayP3)));
    auto context = leaf->perform("context").object<objc::Object>();
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->responds("colorSpace"));
    const ns::Any answer = context->value("colorSpace");
    auto space = answer.as<std::shared_ptr<const cg::ColorSpace>>();
    ASSERT_TRUE(space);
    EXPECT_EQ((*space)->name(), cg::colorspacename::displayP3);

    EXPECT_EQ(leaf->contentsChangedCount(), 0);
    // The selector and the direct call share one counter, so together they count two.
    leaf->perform("setContentsChanged");
    leaf->setContentsChanged();
    EXPECT_EQ(leaf->contentsChangedCount(), 2);
    dispatch::mainLoop().runUntilIdle();
}

TEST(Transform3D, ConcatInvertAndAffineFormAgree) {
    const auto a = ca::Transform3D::makeScale(2, 3).translate(5, 7);
    // translate acts first: (1, 1) -> (6, 8) -> (12, 24).
    EXPECT_EQ(a.apply({1, 1}), (cg::Point{12, 24}));
    // A quarter turn about z takes (1, 0) to (0, 1). The cosine of M_PI / 2 is not exactly zero in
    // floating point, hence the tolerance.
    const auto b = ca::Transform3D::makeRotation(M_PI / 2, 0, 0, 1);
    const cg::Point r = b.apply({1, 0});
    EXPECT_NEAR(r.x, 0, 1e-12);
    EXPECT_NEAR(r.y, 1, 1e-12);
    const auto c = a.concat(b);
    // A matrix times its own inverse must give the identity, with ones on the diagonal and zeros
    // elsewhere. Indices passed to at start from 1.
    const auto back = c.concat(c.invert());
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) EXPECT_NEAR(back.at(i, j), i == j ? 1 : 0, 1e-12);
    EXPECT_TRUE(a.isAffine());
    const cg::AffineTransform af = a.affineTransform();
    // An affine matrix survives the trip through the six-number form without loss, so exact
    // equality holds.
    EXPECT_EQ(ca::Transform3D::makeAffineTransform(af), a);
    ca::Transform3D p;
    // A non-zero m34 makes w depend on z, which the affine form cannot express.
    p.m34 = -1.0 / 500;
    EXPECT_FALSE(p.isAffine());
}

} // namespace
