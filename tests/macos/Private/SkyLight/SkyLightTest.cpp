/*
 * Calls the SkyLight functions and compares what they return with an in-process model that stands
 * behind them. A test first fills the model through `skylight::` setters, then makes the calls,
 * then reads back the model's state and its logs of calls, where refused calls show up as well.
 * State and logs are shared by the whole process, so the fixture clears them around each test.
 * Values returned by the Copy functions belong to the caller and go into a `unique_ptr`.
 */
#include "Private/SkyLight/SkyLight.h"
#include "Private/SkyLight/SkyLightModel.h"

#include "Private/Resolver/Resolver.h"

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

namespace {

// Resets on both sides: before, because exact log sizes are expected and an earlier entry would
// shift them; after, so that displays, windows or a forced error do not reach tests outside this
// fixture.
class SkyLight : public ::testing::Test {
protected:
    void SetUp() override { skylight::reset(); }
    void TearDown() override { skylight::reset(); }
};

// Builds the array of integers in which window and space numbers are handed to the functions and
// come back from them.
ns::Value numbers(std::initializer_list<std::int64_t> list)
{
    ns::Value::Array a;
    for (auto n : list)
        a.emplace_back(n);
    return ns::Value(std::move(a));
}

TEST_F(SkyLight, NamesAreFoundInTheProcessAndByPlatformPath)
{
    // Comparing addresses shows that the lookup by name ends at the very function linked into this
    // program, not at a second copy with a state of its own.
    EXPECT_EQ(priv::symbol("SLSMainConnectionID"), reinterpret_cast<void*>(&SLSMainConnectionID));
    auto lib = priv::open("/System/Library/PrivateFrameworks/SkyLight.framework/SkyLight");
    ASSERT_TRUE(lib.isOpen()) << lib.error();
    EXPECT_EQ(lib.symbol("SLSCopyManagedDisplaySpaces"), reinterpret_cast<void*>(&SLSCopyManagedDisplaySpaces));
}

TEST_F(SkyLight, OwnProcessComesToTheFrontAndUnknownOnesAreRefused)
{
    ProcessSerialNumber own{};
    ASSERT_EQ(SLSGetConnectionPSN(SLSMainConnectionID(), &own), 0);
    ProcessSerialNumber found{};
    // Two independent routes, one by connection and one by process id, have to lead to the same
    // serial number.
    ASSERT_EQ(GetProcessForPID(getpid(), &found), 0);
    EXPECT_EQ(found, own);
    EXPECT_EQ(GetProcessForPID(999999, &found), skylight::errorProcessNotFound);

    const ProcessSerialNumber other{0, 77};
    // The process is registered first; the stranger below never is, and that alone makes its call
    // fail.
    skylight::addProcess(4242, other);
    EXPECT_EQ(_SLPSSetFrontProcessWithOptions(&other, 0, 0x200), 0);
    EXPECT_EQ(skylight::frontProcess(), other);
    const ProcessSerialNumber stranger{0, 78};
    EXPECT_EQ(_CPSSetFrontProcessWithOptions(&stranger, 0, 0x200), skylight::errorProcessNotFound);
    // The refused call must leave the earlier front process in place, yet it is logged like the
    // successful one, hence two entries below.
    EXPECT_EQ(skylight::frontProcess(), other);

    const auto calls = skylight::frontCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].function, "_SLPSSetFrontProcessWithOptions");
    EXPECT_EQ(calls[0].options, 0x200u);
    EXPECT_EQ(calls[1].function, "_CPSSetFrontProcessWithOptions");
}

TEST_F(SkyLight, WindowsMoveBetweenSpacesAndDisplaysListTheirSpaces)
{
    // The fields are the identifier, the spaces and the current space. The second display has no
    // identifier, which must come out as a null value in its dictionary.
    skylight::setDisplays({{"UUID-A", {5, 6}, 6}, {std::nullopt, {9}, 9}});
    std::unique_ptr<ns::Value> displays{SLSCopyManagedDisplaySpaces(SLSMainConnectionID())};
    ASSERT_TRUE(displays && displays->arrayValue());
    ASSERT_EQ(displays->arrayValue()->size(), 2u);
    const auto& first = (*displays->arrayValue())[0];
    EXPECT_EQ(*first["Display Identifier"].stringValue(), "UUID-A");
    EXPECT_EQ(first["Current Space"]["id64"].integerValue(), 6);
    EXPECT_EQ(first["Spaces"].arrayValue()->size(), 2u);
    EXPECT_TRUE((*displays->arrayValue())[1]["Display Identifier"].isNull());
    EXPECT_EQ(SLSManagedDisplayGetCurrentSpace(SLSMainConnectionID(), "UUID-A"), 6u);
    // An unknown display answers 0 instead of an error.
    EXPECT_EQ(SLSManagedDisplayGetCurrentSpace(SLSMainConnectionID(), "nope"), 0u);

    skylight::setWindowSpaces(11, {5, 7});
    skylight::setWindowSpaces(12, {7});
    const auto windows = numbers({11, 12});
    std::unique_ptr<ns::Value> spaces{SLSCopySpacesForWindows(SLSMainConnectionID(), 7, &windows)};
    ASSERT_TRUE(spaces);
    // Window 11 is on 5 and 7, window 12 on 7 alone. The answer joins both lists and names 7 once.
    EXPECT_EQ(*spaces, numbers({5, 7}));

    const auto current = numbers({6});
    // After the add, window 11 is on 5, 7 and 6, and window 12 on 7 and 6; the removal of 5 and 7
    // then leaves 6 for both. Removing 5 from window 12, which was never there, does no harm.
    SLSAddWindowsToSpaces(SLSMainConnectionID(), &windows, &current);
    const auto old = numbers({5, 7});
    SLSRemoveWindowsFromSpaces(SLSMainConnectionID(), &windows, &old);
    EXPECT_EQ(skylight::windowSpaces(11), std::vector<std::uint64_t>{6});
    EXPECT_EQ(skylight::windowSpaces(12), std::vector<std::uint64_t>{6});
    ASSERT_EQ(skylight::addCalls().size(), 1u);
    EXPECT_EQ(skylight::removeCalls()[0].spaces, (std::vector<std::uint64_t>{5, 7}));

    EXPECT_EQ(SLSCopySpacesForWindows(SLSMainConnectionID(), 7, nullptr), nullptr);
}

TEST_F(SkyLight, ConnectionPropertiesAreKeptPerConnectionAndCanFail)
{
    const auto cid = SLSMainConnectionID();
    ns::Value* read = nullptr;
    ASSERT_EQ(SLSCopyConnectionProperty(cid, cid, "SetsCursorInBackground", &read), 0);
    // A property that was never set is no failure: the call returns 0 and the result stays null.
    EXPECT_EQ(read, nullptr);

    const ns::Value on(true);
    EXPECT_EQ(SLSSetConnectionProperty(cid, cid, "SetsCursorInBackground", &on), 0);
    ASSERT_EQ(SLSCopyConnectionProperty(cid, cid, "SetsCursorInBackground", &read), 0);
    std::unique_ptr<ns::Value> owned{read};
    ASSERT_TRUE(owned);
    EXPECT_EQ(*owned, ns::Value(true));

    // From here on setting fails. The stored value has to remain true, while the attempt is still
    // counted, which makes two sets in all.
    skylight::setConnectionPropertyError(skylight::errorFailure);
    const ns::Value off(false);
    EXPECT_EQ(SLSSetConnectionProperty(cid, cid, "SetsCursorInBackground", &off), skylight::errorFailure);
    EXPECT_EQ(skylight::connectionProperty(cid, "SetsCursorInBackground"), ns::Value(true));
    EXPECT_EQ(skylight::propertySets().size(), 2u);
}

TEST_F(SkyLight, MenuBarAlphaOverrideIsSetAndRemoved)
{
    const auto cid = SLSMainConnectionID();
    SLSSetMenuBarSystemOverrideAlpha(cid, 6, 0.25);
    EXPECT_EQ(skylight::menuBarAlpha(6), 0.25);
    // A negative alpha takes the override away and is not stored as a value; the log keeps the -1
    // as it was passed.
    SLSSetMenuBarSystemOverrideAlpha(cid, 6, -1);
    EXPECT_EQ(skylight::menuBarAlpha(6), std::nullopt);
    ASSERT_EQ(skylight::menuBarAlphaCalls().size(), 2u);
    EXPECT_EQ(skylight::menuBarAlphaCalls()[1].alpha, -1);
}

TEST_F(SkyLight, CaptureWithoutPicturesAnswersNothingButIsRecorded)
{
    const std::uint32_t window = 31;
    // The address of one number with a count of 1 serves as a list of one window.
    EXPECT_EQ(SLSHWCaptureWindowList(SLSMainConnectionID(), &window, 1, 0x80900), nullptr);
    ASSERT_EQ(skylight::captureCalls().size(), 1u);
    EXPECT_EQ(skylight::captureCalls()[0].options, 0x80900u);
    EXPECT_EQ(skylight::captureCalls()[0].windows, std::vector<std::uint32_t>{31});
}

} // namespace
