/*
 * Exercises a small Objective-C style runtime: classes registered by name, selectors derived from
 * their keys, key-value access, added and replaced methods, and associated objects. The fixture
 * registers a four-class hierarchy before each test, and the tests then look classes up, make
 * objects and drive them through setValue, perform or key paths. Lookups walk up the superclass
 * chain, so a change made on CALayer shows in CABackdropLayer too. Hiding a class or selector
 * lasts until unhideAll, which the teardown calls so that one test's hiding does not reach the
 * next.
 */
#include "ObjC/ObjC.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// A C++ stand-in object with a typed key, the way layer and filter classes register theirs.
class Layer : public objc::Object {
public:
    // The class is handed in rather than fixed, so the C++ type and the runtime class can differ:
    // a Layer may report itself as CABackdropLayer.
    explicit Layer(std::shared_ptr<objc::Class> cls) : Object(std::move(cls)) {}
    double opacity = 1.0;
};

class Runtime : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Superclasses go first, because registering under an unknown superclass returns null.
        // CALayer brings its own factory, and its keys cover the typed, read-only and plain kinds.
        layer = objc::registerClass(objc::ClassSpec{
            "CALayer",
            "NSObject",
            {objc::Key::typed<Layer>(
                 "opacity", [](const Layer& l) { return ns::Any(l.opacity); },
                 [](Layer& l, const ns::Any& v) {
                     // Returning false makes setValue report failure, and opacity keeps its
                     // earlier value.
                     if (!v.number())
                         return false;
                     l.opacity = *v.number();
                     return true;
                 }),
             objc::Key::readOnly("contentsAreFlipped", ns::Any(false)), objc::Key("filters"), objc::Key("CGImage")},
            [] { return std::make_shared<Layer>(objc::classNamed("CALayer")); },
            true});
        // No factory is given here, so make() falls back on the one of CALayer.
        backdrop = objc::registerClass("CABackdropLayer", "CALayer", {"groupName"});
        filter = objc::registerClass("CAFilter", "NSObject", {"name", "inputRadius", objc::Key::stored("enabled", ns::Any(true))});
        group = objc::registerClass("ISIconLayerGroup", "NSObject", {"layers"});
        ASSERT_TRUE(layer && backdrop && filter && group);
    }
    void TearDown() override { objc::unhideAll(); }

    // The name matters beyond being a value: key paths pick a filter out of an array by it.
    std::shared_ptr<objc::Object> makeFilter(const std::string& name, double radius)
    {
        auto f = filter->make();
        f->setValue("name", name);
        f->setValue("inputRadius", radius);
        return f;
    }

    std::shared_ptr<objc::Class> layer, backdrop, filter, group;
};

TEST_F(Runtime, PrivateClassIsFoundByNameAndNonLayersFailTheLayerTest)
{
    auto found = objc::lookUpClass("CABackdropLayer");
    ASSERT_EQ(found, backdrop);
    EXPECT_EQ(found->name(), "CABackdropLayer");
    EXPECT_EQ(found->superclass(), layer);
    EXPECT_TRUE(found->isSubclassOf("CALayer"));
    EXPECT_TRUE(found->isSubclassOf(layer));
    EXPECT_TRUE(found->isSubclassOf("NSObject"));
    EXPECT_TRUE(found->isSubclassOf("CABackdropLayer"));
    EXPECT_FALSE(layer->isSubclassOf("CABackdropLayer"));
    EXPECT_FALSE(objc::lookUpClass("ISIconLayerGroup")->isSubclassOf("CALayer"));
    EXPECT_EQ(objc::lookUpClass("CANoSuchLayer"), nullptr);
    // A refused registration leaves nothing behind under the name either.
    EXPECT_EQ(objc::registerClass("Orphan", "NoSuchSuperclass"), nullptr);
    EXPECT_EQ(objc::lookUpClass("Orphan"), nullptr);
}

TEST_F(Runtime, UnregisteredClassIsGoneUntilUnhidden)
{
    auto made = backdrop->make();
    // Only the lookup by name is cut off. The class itself lives on, which is why the object made
    // before still reports it and unhideAll brings back the very same pointer.
    objc::unregisterClass("CABackdropLayer");
    EXPECT_EQ(objc::lookUpClass("CABackdropLayer"), nullptr);
    EXPECT_NE(objc::lookUpClass("CALayer"), nullptr);
    EXPECT_EQ(made->className(), "CABackdropLayer") << "objects keep their class";
    objc::unhideAll();
    EXPECT_EQ(objc::lookUpClass("CABackdropLayer"), backdrop);
}

TEST_F(Runtime, SettersAnswerOnlyForWritableKeys)
{
    struct Case {
        const char* selector;
        bool answers;
    };
    // A setter is "set", the key with its first letter in upper case, and a colon that may be left
    // off. So opacity answers to setOpacity: but not setopacity:, and CGImage, already in upper
    // case, to setCGImage:. A read-only key answers only to its getter, and "set" alone names no
    // key.
    const std::vector<Case> cases = {
        {"setOpacity:", true},         {"opacity", true},   {"setContentsAreFlipped:", false},
        {"contentsAreFlipped", true},  {"setUnknown:", false}, {"setopacity:", false},
        {"setOpacity", true},          {"setCGImage:", true},  {"setGroupName:", true},
        {"set", false},                {"", false},
    };
    auto object = backdrop->make();
    for (const auto& c : cases) {
        EXPECT_EQ(backdrop->instancesRespond(c.selector), c.answers) << c.selector;
        EXPECT_EQ(object->responds(c.selector), c.answers) << c.selector;
    }
    EXPECT_FALSE(layer->instancesRespond("setGroupName:")) << "a subclass's key is not the superclass's";

    EXPECT_FALSE(object->setValue("contentsAreFlipped", true));
    EXPECT_EQ(object->value("contentsAreFlipped"), ns::Any(false));
}

TEST_F(Runtime, HiddenSelectorStopsAnsweringBelowItsClass)
{
    auto object = backdrop->make();
    // Hidden on the superclass, yet the object is a CABackdropLayer: the inherited setter goes as
    // well, in both spellings. Setting by key then fails too, while the getter still answers.
    objc::hideSelector("CALayer", "setOpacity:");
    EXPECT_FALSE(layer->instancesRespond("setOpacity:"));
    EXPECT_FALSE(object->responds("setOpacity:"));
    EXPECT_FALSE(object->responds("setOpacity"));
    EXPECT_FALSE(object->setValue("opacity", 0.5));
    EXPECT_TRUE(object->responds("opacity"));
    objc::unhideAll();
    EXPECT_TRUE(object->responds("setOpacity:"));
}

TEST_F(Runtime, TypedKeysUseTheObjectsOwnAccessors)
{
    auto object = backdrop->make();
    auto typed = std::dynamic_pointer_cast<Layer>(object);
    ASSERT_NE(typed, nullptr) << "a subclass without a factory makes its ancestor's object";
    EXPECT_EQ(object->className(), "CABackdropLayer");
    EXPECT_TRUE(object->setValue("opacity", 0.25));
    EXPECT_DOUBLE_EQ(typed->opacity, 0.25);
    EXPECT_FALSE(object->setValue("opacity", "half")) << "the setter refuses a non-number";
    EXPECT_DOUBLE_EQ(typed->opacity, 0.25);
    // Selectors and keys end at the same accessors, so the 0.75 set here comes back from the
    // getter. An unknown selector gives an empty value rather than an error.
    object->perform("setOpacity:", {ns::Any(0.75)});
    EXPECT_EQ(object->perform("opacity"), ns::Any(0.75));
    EXPECT_TRUE(object->perform("setNothing:", {ns::Any(1)}).isEmpty());
}

TEST_F(Runtime, LayersAcceptAnyKeyOtherObjectsRefuseUnknownOnes)
{
    auto l = layer->make();
    auto badge = layer->make();
    // Neither key was registered; a layer stores them all the same, whether number or object. The
    // group further down refuses the same key and reads it as empty.
    EXPECT_TRUE(l->setValue("corvane.nameFadeTurn", 3));
    EXPECT_TRUE(l->setValue("corvane.badge", ns::Any::object(badge)));
    EXPECT_EQ(l->value("corvane.nameFadeTurn"), ns::Any(3));
    EXPECT_EQ(l->value("corvane.badge").object<objc::Object>(), badge);
    EXPECT_FALSE(l->responds("setCorvane.nameFadeTurn:")) << "stored keys have no setter";

    auto g = group->make();
    EXPECT_FALSE(g->setValue("corvane.nameFadeTurn", 3));
    EXPECT_TRUE(g->value("corvane.nameFadeTurn").isEmpty());
    auto f = filter->make();
    EXPECT_EQ(f->value("enabled"), ns::Any(true)) << "a stored key starts at its default";
}

TEST_F(Runtime, KeyPathsReachNamedElementsOfArrays)
{
    auto l = layer->make();
    auto roll = makeFilter("letterRoll", 1.0);
    auto blur = makeFilter("nameHideBlur", 2.0);
    // The array holds the filters themselves and not copies, so a change made through a path shows
    // on roll and blur as well.
    ASSERT_TRUE(l->setValue("filters", ns::Any::of(objc::AnyArray{ns::Any::object(roll), ns::Any::object(blur)})));

    // The path is walked in three steps: filters gives the array, letterRoll picks the element
    // whose name is letterRoll, and inputRadius is set on that element, from 1.0 to 4.0.
    EXPECT_TRUE(l->setValueForKeyPath("filters.letterRoll.inputRadius", 4.0));
    EXPECT_EQ(roll->value("inputRadius"), ns::Any(4.0));
    EXPECT_EQ(l->valueForKeyPath("filters.letterRoll.inputRadius"), ns::Any(4.0));
    EXPECT_EQ(l->valueForKeyPath("filters.nameHideBlur.inputRadius"), ns::Any(2.0));
    EXPECT_TRUE(l->valueForKeyPath("filters.missing.inputRadius").isEmpty());
    EXPECT_FALSE(l->setValueForKeyPath("filters.missing.inputRadius", 1.0));
    EXPECT_EQ(l->valueForKeyPath("opacity"), ns::Any(1.0));

    auto other = layer->make();
    // The same walk has to work when the array holds object pointers instead of boxed values.
    other->setValue("filters", ns::Any::of(objc::ObjectArray{blur}));
    EXPECT_TRUE(other->setValueForKeyPath("filters.nameHideBlur.inputRadius", 8.0));
    EXPECT_EQ(blur->value("inputRadius"), ns::Any(8.0));
}

TEST_F(Runtime, KeyPathsWriteBackIntoDictionaries)
{
    auto l = layer->make();
    // style is not a registered key, so this rests on layers accepting any key.
    l->setValue("style", ns::Any::of(objc::AnyDictionary{{"shadow", ns::Any::of(objc::AnyDictionary{{"radius", ns::Any(1.0)}})}}));
    // The new radius must be seen by a fresh read that starts at the layer, so changing a copy of
    // the inner dictionary would not be enough.
    EXPECT_TRUE(l->setValueForKeyPath("style.shadow.radius", 3.0));
    EXPECT_EQ(l->valueForKeyPath("style.shadow.radius"), ns::Any(3.0));
    // The last step may also name a key that the dictionary does not have yet.
    EXPECT_TRUE(l->setValueForKeyPath("style.opacity", 0.5));
    EXPECT_EQ(l->valueForKeyPath("style.opacity"), ns::Any(0.5));
    EXPECT_FALSE(l->setValueForKeyPath("opacity.half", 0.5)) << "a number has no keys";
}

TEST_F(Runtime, MethodsReportTypeEncodingsAndArgumentCounts)
{
    auto app = objc::registerClass("NSApplication", "NSObject");
    // The digits after each type are the frame size and offsets, and are dropped. What remains is
    // the return type and five arguments: the receiver, the selector, and one for each of the
    // three colons in the name.
    ASSERT_TRUE(app->addMethod("_flattenMenuItem:flatList:extraUpdateFlags:", "^{__CFDictionary=}40@0:8@16^@24Q32",
                               [](objc::Object&, std::vector<ns::Any>&) { return ns::Any(); }));
    auto m = app->instanceMethod("_flattenMenuItem:flatList:extraUpdateFlags:");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->numberOfArguments(), 5u);
    EXPECT_EQ(m->returnType(), "^{__CFDictionary=}");
    EXPECT_EQ(m->argumentType(0), "@");
    EXPECT_EQ(m->argumentType(1), ":");
    EXPECT_EQ(m->argumentType(2), "@");
    EXPECT_EQ(m->argumentType(3), "^@");
    EXPECT_EQ(m->argumentType(4), "Q");
    // An index past the last argument gives an empty string.
    EXPECT_EQ(m->argumentType(5), "");
    EXPECT_TRUE(app->instancesRespond("_flattenMenuItem:flatList:extraUpdateFlags:"));
    EXPECT_FALSE(app->responds("_flattenMenuItem:flatList:extraUpdateFlags:")) << "not a class method";
    // The selector is already taken on this class, so a second add is refused.
    EXPECT_FALSE(app->addMethod("_flattenMenuItem:flatList:extraUpdateFlags:", "v@:", {}));

    ASSERT_TRUE(app->addClassMethod("sharedApplication", "@16@0:8",
                                    [](objc::Class& cls, std::vector<ns::Any>&) { return ns::Any(cls.name()); }));
    EXPECT_TRUE(app->responds("sharedApplication"));
    EXPECT_FALSE(app->instancesRespond("sharedApplication"));
    // With no colons in the name, only the receiver and the selector are counted.
    EXPECT_EQ(app->classMethod("sharedApplication")->numberOfArguments(), 2u);
    EXPECT_EQ(app->perform("sharedApplication"), ns::Any("NSApplication"));

    objc::hideSelector("NSApplication", "_flattenMenuItem:flatList:extraUpdateFlags:");
    EXPECT_EQ(app->instanceMethod("_flattenMenuItem:flatList:extraUpdateFlags:"), nullptr);
}

TEST(TypeEncoding, SplitsIntoOneTypePerValue)
{
    struct Case {
        const char* encoding;
        std::vector<std::string> types;
    };
    // Qualifiers such as r, N and V stay with the type they precede, as do a quoted class name and
    // the ? of a block. Brackets are kept whole, nested ones included. Offsets are dropped, but
    // the 4 in [4f] and the 3 in b3 belong to their types. An encoding that breaks off gives an
    // empty list, not the part read so far.
    const std::vector<Case> cases = {
        {"v@:", {"v", "@", ":"}},
        {"@40@0:8@16^@24Q32", {"@", "@", ":", "@", "^@", "Q"}},
        {"{CGRect={CGPoint=dd}{CGSize=dd}}16@0:8", {"{CGRect={CGPoint=dd}{CGSize=dd}}", "@", ":"}},
        {"v@:@\"NSString\"@?", {"v", "@", ":", "@\"NSString\"", "@?"}},
        {"Vv@:r^vN^i", {"Vv", "@", ":", "r^v", "N^i"}},
        {"{CAColorMatrix=ffffffffffffffffffff}", {"{CAColorMatrix=ffffffffffffffffffff}"}},
        {"[4f]@:(u=ic)b3", {"[4f]", "@", ":", "(u=ic)", "b3"}},
        {"{unclosed=ii", {}},
        {"^", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(objc::splitTypeEncoding(c.encoding), c.types) << c.encoding;
}

TEST_F(Runtime, ReplacedImplementationCallsThroughToTheOldOne)
{
    auto app = objc::registerClass("NSApplication", "NSObject");
    auto sub = objc::registerClass("DockApplication", "NSApplication");
    app->addMethod("twice:", "q24@0:8q16", [](objc::Object&, std::vector<ns::Any>& args) {
        return ns::Any(*args.at(0).integer() * 2);
    });
    // DockApplication has no twice: of its own, so this is the method of NSApplication, and
    // replacing it here changes it for both classes.
    auto method = sub->instanceMethod("twice:");
    ASSERT_NE(method, nullptr);
    // The replacement has to capture the old implementation before setImplementation has returned
    // it. The shared holder solves this: the lambda keeps a pointer to it, and the assignment
    // fills it afterwards.
    auto old = std::make_shared<objc::Implementation>();
    *old = method->setImplementation([old](objc::Object& self, std::vector<ns::Any>& args) {
        const ns::Any kept = (*old)(self, args);
        return ns::Any(*kept.integer() + 1);
    });
    ASSERT_TRUE(*old);
    auto object = sub->make();
    // The old code doubles and the new code adds one: 5 gives 10, then 11. On the superclass 1
    // gives 2, then 3.
    EXPECT_EQ(object->perform("twice:", {ns::Any(5)}), ns::Any(11));
    EXPECT_EQ(app->make()->perform("twice:", {ns::Any(1)}), ns::Any(3)) << "the method itself changed";
    // Called directly, the old implementation still gives 10. Its arguments are taken by non-const
    // reference, which a plain temporary could not bind to, hence the dereferenced pointer.
    EXPECT_EQ((*old)(*object, *std::make_unique<std::vector<ns::Any>>(std::vector<ns::Any>{ns::Any(5)})), ns::Any(10));
}

TEST_F(Runtime, ClassSwitchesInPlaceKeepingValues)
{
    auto decorated = objc::registerClass("CASDFLayerDecorated", "CALayer");
    decorated->addMethod("isDecorated", "B16@0:8", [](objc::Object&, std::vector<ns::Any>&) { return ns::Any(true); });
    auto object = layer->make();
    object->setValue("corvane.nameFadeTurn", 2);
    EXPECT_FALSE(object->responds("isDecorated"));
    // The object stays the same one and only its class changes, so the value stored before must
    // survive and the new method must answer at once. The class it had is returned.
    auto previous = object->setClass(decorated);
    EXPECT_EQ(previous, layer);
    EXPECT_EQ(object->className(), "CASDFLayerDecorated");
    EXPECT_NE(object->className().find("Decorated"), std::string::npos);
    EXPECT_TRUE(object->responds("isDecorated"));
    EXPECT_EQ(object->perform("isDecorated"), ns::Any(true));
    EXPECT_TRUE(object->isKindOf("CALayer"));
    EXPECT_EQ(object->value("corvane.nameFadeTurn"), ns::Any(2));
}

TEST_F(Runtime, AssociatedObjectsAreHeldStrongly)
{
    // Only the address serves as the key, so it must stay the same and be unique while the
    // association lasts; the value is not used.
    static const char kAssociation = 0;
    auto owner = layer->make();
    std::weak_ptr<objc::Object> watched;
    {
        auto associated = filter->make();
        // A weak pointer watches without keeping the filter alive. Once the scope ends, the
        // owner's association is the only thing that can still hold it.
        watched = associated;
        owner->setAssociatedObject(&kAssociation, ns::Any::object(associated));
    }
    ASSERT_FALSE(watched.expired());
    EXPECT_EQ(owner->associatedObject(&kAssociation).object<objc::Object>(), watched.lock());
    // Storing an empty value removes the association and with it the last strong reference.
    owner->setAssociatedObject(&kAssociation, {});
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(owner->associatedObject(&kAssociation).isEmpty());

    {
        auto associated = filter->make();
        watched = associated;
        owner->setAssociatedObject(&kAssociation, ns::Any::object(associated));
    }
    // This was the only reference to the owner, so the owner goes here and must release what it
    // held.
    owner.reset();
    EXPECT_TRUE(watched.expired()) << "associations end with their owner";
}

TEST_F(Runtime, PlainInitialiserMakesAnInstanceOfTheLookedUpClass)
{
    auto plain = objc::lookUpClass("ISIconLayerGroup")->make();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->className(), "ISIconLayerGroup");
    // The fixture never registers NSObject; the runtime itself has to supply this root class.
    EXPECT_EQ(objc::lookUpClass("NSObject")->make()->className(), "NSObject");
    EXPECT_NE(plain->description().find("ISIconLayerGroup"), std::string::npos);
    // Both objects are alive during the comparison, so two instances of one class must differ by
    // identity.
    EXPECT_NE(plain->identityHash(), group->make()->identityHash());
}

} // namespace
