/*
 * Checks how key codes become text and how the current keyboard input source leads to a layout.
 * The translation tests call uc::keyTranslate with the US ANSI layout directly, mostly through
 * type(), and do not depend on the current source. The input source test goes from the source to
 * its layout property and changes the source on the way. That source is shared state, so its
 * fixture puts the US one back after the test.
 */
#include "Carbon/Carbon.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct TextInputSource : ::testing::Test {
    void TearDown() override { tis::testing::setCurrent(tis::testing::Current::usANSI); }
};

// Returns null both when there is no source and when the source has no layout data: in either case
// the property holds no layout pointer to unpack.
std::shared_ptr<const uc::KeyboardLayout> currentLayoutData() {
    auto source = tis::copyCurrentASCIICapableKeyboardLayoutInputSource();
    auto data = tis::getInputSourceProperty(source, tis::propertyUnicodeKeyLayoutData);
    auto layout = data.as<std::shared_ptr<const uc::KeyboardLayout>>();
    return layout ? *layout : nullptr;
}

struct Typed {
    carbon::OSStatus status;
    std::u16string text;
};

// The room is passed on as the capacity of a buffer of eight units, so it must not exceed 8.
Typed type(std::uint16_t code, std::uint32_t carbonModifiers = 0, std::uint16_t action = uc::keyActionDisplay,
           std::size_t room = 4) {
    auto layout = uc::usANSILayout();
    // Both start with values that would be wrong as results, so a successful call must have
    // written them itself: the dead key state has to come back as 0, and a length left at 99 would
    // not pass for a real one.
    std::uint32_t dead = 7;
    std::size_t length = 99;
    char16_t units[8] = {};
    // keyTranslate takes the modifiers as the high byte of the Carbon value: alphaLock is 0x400
    // and arrives as 4.
    auto status = uc::keyTranslate(layout.get(), code, action, (carbonModifiers >> 8) & 0xff, lm::getKbdType(),
                                   uc::keyTranslateNoDeadKeysMask, &dead, room, &length, units);
    if (status != carbon::noErr) return {status, {}};
    EXPECT_EQ(dead, 0u);
    return {status, std::u16string(units, length)};
}

TEST(KeyTranslate, USLayoutTypesEachKeyByModifierPlane) {
    struct Case {
        std::uint16_t code;
        std::uint32_t modifiers;
        std::u16string text;
    };
    const std::vector<Case> cases = {
        {0, 0, u"a"},
        {0, carbon::shiftKey, u"A"},
        {0, carbon::alphaLock, u"A"},
        {18, carbon::alphaLock, u"1"},    // caps lock leaves digits alone
        {18, carbon::shiftKey, u"!"},
        {50, 0, u"`"},
        {50, carbon::shiftKey, u"~"},
        {12, 0, u"q"},
        {36, 0, u"\r"},
        {49, carbon::shiftKey, u" "},     // keys without a shifted plane type their plain text
        {76, 0, std::u16string(1, 0x03)},
        {123, 0, std::u16string(1, 0x1c)},
        {122, 0, std::u16string(1, 0x10)},  // F1
        {92, 0, u"9"},                    // keypad 9
        {200, 0, u""},                    // no such key
        {10, 0, u""},                     // the ISO section key is not on an ANSI board
    };
    for (const auto& c : cases) {
        auto typed = type(c.code, c.modifiers);
        EXPECT_EQ(typed.status, carbon::noErr) << c.code;
        EXPECT_EQ(typed.text, c.text) << "key " << c.code << " modifiers " << c.modifiers;
    }
}

TEST(KeyTranslate, KeyUpTypesNothingAndBadArgumentsAreRefused) {
    EXPECT_EQ(type(0, 0, uc::keyActionUp).text, u"");
    // 9 is not one of the key actions, so it is refused as an argument. Key up is a valid action
    // that just yields no text.
    EXPECT_EQ(type(0, 0, 9).status, carbon::paramErr);
    EXPECT_EQ(type(0, 0, uc::keyActionDown, 0).text, u"");  // no room: nothing written

    std::uint32_t dead = 0;
    std::size_t length = 0;
    char16_t units[4];
    EXPECT_EQ(uc::keyTranslate(nullptr, 0, uc::keyActionDisplay, 0, 40, 0, &dead, 4, &length, units),
              carbon::paramErr);
    EXPECT_EQ(uc::keyTranslate(uc::usANSILayout().get(), 0, uc::keyActionDisplay, 0, 40, 0, nullptr, 4, &length,
                               units),
              carbon::paramErr);
}

TEST_F(TextInputSource, IsTheUSLayoutUntilATestTakesItAway) {
    auto source = tis::copyCurrentASCIICapableKeyboardLayoutInputSource();
    ASSERT_TRUE(source);
    auto id = tis::getInputSourceProperty(source, tis::propertyInputSourceID);
    ASSERT_TRUE(id.as<std::string>());
    EXPECT_EQ(*id.as<std::string>(), "com.apple.keylayout.US");
    EXPECT_EQ(currentLayoutData(), uc::usANSILayout());

    // Here a source still exists but carries no layout, unlike the case below, where the source
    // itself is null and its property is empty.
    tis::testing::setCurrent(tis::testing::Current::noLayoutData);
    EXPECT_TRUE(tis::copyCurrentASCIICapableKeyboardLayoutInputSource());
    EXPECT_EQ(currentLayoutData(), nullptr);

    tis::testing::setCurrent(tis::testing::Current::none);
    EXPECT_FALSE(tis::copyCurrentASCIICapableKeyboardLayoutInputSource());
    EXPECT_TRUE(tis::getInputSourceProperty(nullptr, tis::propertyUnicodeKeyLayoutData).isEmpty());
}

TEST(CarbonModifiers, HaveThePlatformBits) {
    // The sum is 0x100 + 0x200 + 0x800 + 0x1000. The bit left out between them, 0x400, is caps
    // lock.
    EXPECT_EQ(carbon::cmdKey | carbon::shiftKey | carbon::optionKey | carbon::controlKey, 0x1b00u);
    EXPECT_EQ(carbon::alphaLock, 0x400u);
}

} // namespace
