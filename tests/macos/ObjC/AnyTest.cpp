/*
 * Pins down how ns::Any tells its kinds of content apart and when two of them are equal. Plain
 * numbers and strings compare by kind and value, other value types by their own operator== if they
 * have one, and objects by identity. Any::of is the general way in and has to pick the same kind
 * as the direct constructors. The last test boxes raw bytes together with a type encoding, which
 * must match again when they are read out.
 */
#include "Foundation/Any.h"
#include "ObjC/Object.h"

#include <gtest/gtest.h>

namespace {

struct Point {
    double x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Can be stored and read back like Point, but offers the box nothing to compare with.
struct NoEquality {
    int v = 0;
};

TEST(Any, KeepsNothingNullAndEachNumberKindApart)
{
    EXPECT_TRUE(ns::Any().isEmpty());
    EXPECT_FALSE(ns::Any().isNull());
    EXPECT_TRUE(ns::Any::null().isNull());
    EXPECT_FALSE(ns::Any::null().isEmpty());
    EXPECT_NE(ns::Any(), ns::Any::null());

    EXPECT_TRUE(ns::Any(true).isBool());
    EXPECT_TRUE(ns::Any(1).isInteger());
    EXPECT_TRUE(ns::Any(std::int64_t{1} << 40).isInteger());
    EXPECT_TRUE(ns::Any(1.0).isReal());
    EXPECT_NE(ns::Any(true), ns::Any(1)) << "a Boolean is not the integer 1";
    EXPECT_NE(ns::Any(1), ns::Any(1.0));
    EXPECT_EQ(ns::Any(true).number(), 1.0);
    EXPECT_EQ(ns::Any(7).number(), 7.0);
    EXPECT_EQ(ns::Any(2.5).number(), 2.5);
    // A real is still readable as an integer: 2.5 gives 2, losing its fraction.
    EXPECT_EQ(ns::Any(2.5).integer(), 2);
    EXPECT_FALSE(ns::Any("2.5").number().has_value());
    EXPECT_EQ(*ns::Any("text").string(), "text");
    EXPECT_EQ(ns::Any::of(3.0), ns::Any(3.0));
    // An unsigned size lands in the same integer kind as an int, otherwise the two boxes would
    // differ by kind.
    EXPECT_EQ(ns::Any::of(std::size_t{4}), ns::Any(4));
    EXPECT_EQ(ns::Any::of(std::string("a")), ns::Any("a"));
}

TEST(Any, HoldsValueTypesWithTheirEquality)
{
    const ns::Any p = ns::Any::of(Point{1, 2});
    ASSERT_NE(p.as<Point>(), nullptr);
    EXPECT_EQ(p.as<Point>()->y, 2);
    EXPECT_EQ(p.as<double>(), nullptr);
    EXPECT_EQ(p, ns::Any::of(Point{1, 2}));
    EXPECT_NE(p, ns::Any::of(Point{1, 3}));
    EXPECT_FALSE(p.number().has_value());

    const ns::Any n = ns::Any::of(NoEquality{1});
    EXPECT_NE(n, n) << "values without operator== never compare equal";
    EXPECT_EQ(n.as<NoEquality>()->v, 1);
}

TEST(Any, KeepsObjectsByIdentityAndCastsThemDown)
{
    auto a = std::make_shared<objc::Object>();
    auto b = std::make_shared<objc::Object>();
    const ns::Any held = ns::Any::of(a);
    EXPECT_TRUE(held.isObject());
    EXPECT_EQ(held.object<objc::Object>(), a);
    EXPECT_EQ(held, ns::Any::object(a));
    EXPECT_NE(held, ns::Any::object(b));
    // A null pointer becomes the empty state, not the null one.
    EXPECT_TRUE(ns::Any::object(nullptr).isEmpty());
}

} // namespace

#include "ObjC/EncodedValue.h"

namespace {

TEST(Any, CarriesRawBytesWithTheirTypeEncoding)
{
    struct Matrix {
        float m[20];
    };
    Matrix identity{};
    // The matrix has 4 rows of 5 floats, so the diagonal sits at row * 5 + row: 0, 6, 12 and 18.
    identity.m[0] = identity.m[6] = identity.m[12] = identity.m[18] = 1;
    const std::string type = "{CAColorMatrix=ffffffffffffffffffff}";
    const ns::Any boxed = ns::Any::of(objc::EncodedValue::of(identity, type));
    const auto* value = boxed.as<objc::EncodedValue>();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->objCType, type);
    // 20 floats of 4 bytes make 80. Reading back needs both the same encoding and the same size,
    // so each is broken in turn below.
    EXPECT_EQ(value->bytes.size(), 80u);
    auto back = value->get<Matrix>(type);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->m[6], 1.0f);
    EXPECT_FALSE(value->get<Matrix>("{CGRect=dddd}").has_value()) << "another encoding is not read";
    EXPECT_FALSE(value->get<double>(type).has_value()) << "nor another size";
    EXPECT_EQ(boxed, ns::Any::of(objc::EncodedValue::of(identity, type)));
}

} // namespace
