#include "Foundation/DistributedNotificationCenter.h"
#include "Foundation/Log.h"

#include "Dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ns::DistributedNotification;
using ns::DistributedNotificationCenter;

namespace {

bool waitFor(const std::function<bool()>& pred) { return dispatch::mainLoop().runUntil(pred, 20); }

// Names and objects that the bus cannot carry as they are: never posted cut short or
// mangled, and the centre keeps working for the next post.
TEST(DistributedNotificationInput, NamesAndObjectsTheBusCannotCarryAreNotPosted)
{
    const auto center = DistributedNotificationCenter::make();
    if (!center->isConnected())
        GTEST_SKIP() << "no D-Bus session bus (run under dbus-run-session)";
    ns::LogSink sink;
    sink.setEchoesToStandardError(false);

    const std::string name = "gg.velk.corvane.test.input";
    std::vector<std::string> heard;
    auto t = center->addObserver(name, std::nullopt, std::nullopt, [&](const DistributedNotification& n) {
        heard.push_back(n.object.value_or("-"));
    });

    struct Row {
        const char* what;
        std::string name;
        std::optional<std::string> object;
    };
    const std::vector<Row> rows{
        {"NUL inside the name", name + std::string("\0tail", 5), std::nullopt},
        {"NUL inside the object", name, std::string("obj\0ect", 7)},
        {"invalid UTF-8 in the name", name + "\xff", std::nullopt},
        {"invalid UTF-8 in the object", name, std::string("\xc3(")},
    };
    for (const auto& row : rows)
        center->post(row.name, row.object);
    center->post(name, std::string("sentinel"));
    ASSERT_TRUE(waitFor([&] { return !heard.empty() && heard.back() == "sentinel"; }));
    EXPECT_EQ(heard, std::vector<std::string>{"sentinel"});
    EXPECT_GE(sink.count("not posted"), rows.size());
    center->removeObserver(t);
}

// User information another process could not read back is not delivered by the test hook
// either, and a crash is never the answer.
TEST(DistributedNotificationInput, UserInformationTooDeepToReadIsNotDelivered)
{
    auto center = DistributedNotificationCenter::make();
    std::vector<DistributedNotification> heard;
    auto t = center->addObserver("gg.velk.corvane.test.deep", std::nullopt, std::nullopt,
                                 [&](const DistributedNotification& n) { heard.push_back(n); });
    ns::Value deep(ns::Value::Array{});
    for (int i = 0; i < 600; ++i)
        deep = ns::Value(ns::Value::Array{deep});
    center->deliverAsFromAnotherProcess({"gg.velk.corvane.test.deep", std::nullopt, ns::Value::Dictionary{{"d", deep}}});
    center->deliverAsFromAnotherProcess({"gg.velk.corvane.test.deep", std::string("ok"), ns::Value::Dictionary{{"d", ns::Value(1)}}});
    ASSERT_TRUE(waitFor([&] { return !heard.empty(); }));
    dispatch::mainLoop().runUntilIdle();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].object, std::optional<std::string>("ok"));
    center->removeObserver(t);
}

} // namespace
