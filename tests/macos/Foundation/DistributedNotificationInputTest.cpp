#include "Foundation/DistributedNotificationCenter.h"
#include "Foundation/Log.h"

#include "Dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <string>
#include <vector>

using ns::DistributedNotification;
using ns::DistributedNotificationCenter;

namespace {

bool waitFor(const std::function<bool()>& pred) { return dispatch::mainLoop().runUntil(pred, 20); }

// Sends the centre's signals straight onto the bus over one connection (so they arrive in
// order), as any process on the bus could.
bool sendRawSignals(const std::vector<std::pair<std::string, ns::Data>>& signals)
{
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0)
        return false;
    int r = 0;
    for (const auto& [name, userInfo] : signals) {
        sd_bus_message* m = nullptr;
        r = sd_bus_message_new_signal(bus, &m, "/com/apple/DistributedNotificationCenter",
                                      "com.apple.DistributedNotificationCenter", "Posted");
        if (r >= 0)
            r = sd_bus_message_append(m, "sbsb", name.c_str(), 0, "", 1);
        if (r >= 0)
            r = sd_bus_message_append_array(m, 'y', userInfo.data(), userInfo.size());
        if (r >= 0)
            r = sd_bus_send(bus, m, nullptr);
        sd_bus_message_unref(m);
        if (r < 0)
            break;
    }
    if (r >= 0)
        r = sd_bus_flush(bus);
    sd_bus_flush_close_unref(bus);
    return r >= 0;
}

void appendBE(ns::Data& b, std::uint64_t v, int n)
{
    for (int i = n - 1; i >= 0; --i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// About 125 KB of binary list: {"k": an array referring 25,000 times to one 100,000-byte string}.
ns::Data sharedReferenceUserInfo()
{
    constexpr std::uint32_t refs = 25000, length = 100000;
    ns::Data b = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint64_t> offsets;
    offsets.push_back(b.size());
    b.insert(b.end(), {0xD1, 1, 2});
    offsets.push_back(b.size());
    b.insert(b.end(), {0x51, 'k'});
    offsets.push_back(b.size());
    b.insert(b.end(), {0xAF, 0x12});
    appendBE(b, refs, 4);
    b.insert(b.end(), refs, 3);
    offsets.push_back(b.size());
    b.insert(b.end(), {0x5F, 0x12});
    appendBE(b, length, 4);
    b.insert(b.end(), length, 'x');
    const std::uint64_t table = b.size();
    for (auto off : offsets)
        appendBE(b, off, 4);
    b.insert(b.end(), 6, 0);
    b.insert(b.end(), {4, 1});
    appendBE(b, offsets.size(), 8);
    appendBE(b, 0, 8);
    appendBE(b, table, 8);
    return b;
}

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

// The bus drops signals under names no observer asked for, so their user information is never
// decoded; under an observed name, user information that decodes too large is dropped alone.
TEST(DistributedNotificationInput, AHostileSignalUnderAnotherNameLeavesTheListenerUntouched)
{
    const auto center = DistributedNotificationCenter::make();
    if (!center->isConnected())
        GTEST_SKIP() << "no D-Bus session bus (run under dbus-run-session)";
    const std::string wanted = "gg.velk.corvane.test.wanted";
    std::vector<DistributedNotification> heard;
    auto t = center->addObserver(wanted, std::nullopt, std::nullopt,
                                 [&](const DistributedNotification& n) { heard.push_back(n); });
    const ns::Data hostile = sharedReferenceUserInfo();
    ASSERT_GT(hostile.size(), 120000u);
    const ns::Data genuine = *ns::plist::write(ns::Value(ns::Value::Dictionary{{"v", ns::Value(1)}}));
    const std::size_t decodedBefore = center->userInfosDecodedForTesting();
    ASSERT_TRUE(sendRawSignals({{"gg.velk.corvane.test.unrelated", hostile}, {wanted, hostile}, {wanted, genuine}}));
    ASSERT_TRUE(waitFor([&] { return !heard.empty(); }));
    dispatch::mainLoop().runUntilIdle();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].userInfo, (ns::Value::Dictionary{{"v", ns::Value(1)}}));
    EXPECT_EQ(center->userInfosDecodedForTesting() - decodedBefore, 2u);  // never the unrelated one
    center->removeObserver(t);
}

// A payload larger than any message the system posts is refused before it is decoded; the
// next notification under the same name arrives.
TEST(DistributedNotificationInput, AnOversizedPayloadFromTheBusIsRefusedUnread)
{
    const auto center = DistributedNotificationCenter::make();
    if (!center->isConnected())
        GTEST_SKIP() << "no D-Bus session bus (run under dbus-run-session)";
    const std::string wanted = "gg.velk.corvane.test.oversized";
    std::vector<DistributedNotification> heard;
    auto t = center->addObserver(wanted, std::nullopt, std::nullopt,
                                 [&](const DistributedNotification& n) { heard.push_back(n); });
    ns::Data oversized = *ns::plist::write(ns::Value(ns::Value::Dictionary{
        {"d", ns::Value(ns::Data(DistributedNotificationCenter::maximumUserInfoBytes, 1))}}));
    const ns::Data genuine = *ns::plist::write(ns::Value(ns::Value::Dictionary{{"v", ns::Value(1)}}));
    const std::size_t decodedBefore = center->userInfosDecodedForTesting();
    ASSERT_TRUE(sendRawSignals({{wanted, oversized}, {wanted, genuine}}));
    ASSERT_TRUE(waitFor([&] { return !heard.empty(); }));
    dispatch::mainLoop().runUntilIdle();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].userInfo, (ns::Value::Dictionary{{"v", ns::Value(1)}}));
    EXPECT_EQ(center->userInfosDecodedForTesting() - decodedBefore, 1u);
    EXPECT_EQ(center->userInfosRefusedForTesting(), 1u);
    center->removeObserver(t);
}

// Names the bus cannot match as they are (quotes, backslashes, great length) are matched by
// the centre itself: their observers hear them, and only them.
TEST(DistributedNotificationInput, NamesTheBusCannotMatchStillReachOnlyTheirObservers)
{
    const auto center = DistributedNotificationCenter::make();
    if (!center->isConnected())
        GTEST_SKIP() << "no D-Bus session bus (run under dbus-run-session)";
    const std::string base = "gg.velk.corvane.test.quoted";
    const std::vector<std::string> names{base + "'s", base + "\\back", base + std::string(600, 'n'), base};
    std::vector<std::string> heard;
    std::vector<std::shared_ptr<DistributedNotificationCenter::Token>> tokens;
    for (const auto& name : names)
        tokens.push_back(center->addObserver(name, std::nullopt, std::nullopt,
                                             [&heard, name](const DistributedNotification& n) {
                                                 heard.push_back(name == n.name ? n.name : "wrong: " + n.name);
                                             }));
    for (const auto& name : names)
        center->post(name, std::nullopt, ns::Value::Dictionary{{"n", ns::Value(name)}});
    ASSERT_TRUE(waitFor([&] { return heard.size() >= names.size(); }));
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(heard, names);
    for (auto& t : tokens)
        center->removeObserver(t);
}

} // namespace
