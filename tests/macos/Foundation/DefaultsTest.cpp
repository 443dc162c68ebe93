/*
 * Drives user defaults and the lower-level preferences calls against real property list files in a
 * temporary home folder, so a stored value can be checked both through the readers and on disk.
 * The fixture redirects HOME, installs a test bundle and resets the shared defaults before and
 * after each test, and the tests depend on that order. Writes go from a setter to a domain's file
 * under Library/Preferences; reads must notice when that file has changed underneath them. Tests
 * play the other party by resetting the defaults, writing the file directly, calling a helper or
 * running a second program.
 */
#include "Foundation/Bundle.h"
#include "Foundation/FileManager.h"
#include "Foundation/Preferences.h"
#include "Foundation/UserDefaults.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <unistd.h>

using ns::UserDefaults;
using ns::Value;

namespace {

// Points $HOME at a fresh folder and makes a test bundle the main one, so the standard
// defaults have a known domain and file.
class DefaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pointer from getenv may stop being valid once setenv runs, so the old value is
        // copied into a string first.
        const char* home = std::getenv("HOME");
        savedHome_ = home ? home : "";
        ::setenv("HOME", home_.path().c_str(), 1);
        // The Contents folder has to exist before Info.plist can be written into it, and the
        // bundle is made from the folder only after that.
        const std::string app = home_.file("Test.app/Contents");
        std::filesystem::create_directories(app);
        ASSERT_TRUE(ns::plist::writeFile(Value(Value::Dictionary{{"CFBundleIdentifier", Value("gg.velk.corvane.test")}}),
                                         app + "/Info.plist"));
        ns::Bundle::setMain(ns::Bundle::make(ns::URL::fileURL(home_.file("Test.app"), true)));
        // Last on purpose: the next call for the standard defaults then starts from the HOME and
        // main bundle set above, not from an instance an earlier test left behind.
        UserDefaults::resetForTesting();
    }
    void TearDown() override
    {
        // The defaults are dropped while HOME still points at the temporary folder, so no state
        // tied to that folder passes to the next test.
        UserDefaults::resetForTesting();
        ns::Bundle::setMain(nullptr);
        ::setenv("HOME", savedHome_.c_str(), 1);
    }
    // Follows the naming rule the tests check: a domain's file is its name plus ".plist". An empty
    // argument gives the folder itself, which some tests use to create it before any defaults call
    // has.
    std::string prefs(const std::string& file) const { return home_.file("Library/Preferences/" + file); }

    // Constructed with the fixture, before SetUp runs, so its path is ready when HOME is set.
    corvane::test::TempDir home_;
    std::string savedHome_;
};

} // namespace

TEST_F(DefaultsTest, StandardDefaultsPersistUnderTheBundleIdentifierWithExactKinds)
{
    auto d = UserDefaults::standard();
    EXPECT_EQ(d->domain(), "gg.velk.corvane.test");
    // One value of each kind that could be confused on disk: true against 1, the real 1.0 against
    // an integer, and a number held as text. The checks after the reset tell them apart.
    ASSERT_TRUE(d->set("corvane.flag", Value(true)));
    ASSERT_TRUE(d->set("corvane.count", Value(3)));
    ASSERT_TRUE(d->set("corvane.scale", Value(1.0)));
    ASSERT_TRUE(d->set("corvane.tuning", Value("0.25")));
    ASSERT_TRUE(d->set("when", Value(ns::Date{100})));
    ASSERT_TRUE(d->set("list", Value(Value::Array{Value(1), Value("a")})));

    // Read straight from the file with no synchronize call first, so a successful set must already
    // have written it.
    auto onDisk = ns::plist::readFile(prefs("gg.velk.corvane.test.plist"));
    ASSERT_TRUE(onDisk);
    EXPECT_EQ((*onDisk)["corvane.count"], Value(3));

    UserDefaults::resetForTesting();  // as a fresh process would
    ns::Bundle::setMain(ns::Bundle::make(ns::URL::fileURL(home_.file("Test.app"), true)));
    auto again = UserDefaults::standard();
    EXPECT_EQ(again->boolForKey("corvane.flag"), true);
    EXPECT_EQ(again->integerForKey("corvane.count"), 3);
    // The stored kinds stay exact; the typed readers convert between them.
    EXPECT_TRUE(again->objectForKey("corvane.flag")->isBool());
    EXPECT_TRUE(again->objectForKey("corvane.count")->isInteger());
    EXPECT_TRUE(again->objectForKey("corvane.scale")->isReal());
    // Conversions happen on reading: true reads as 1, 3 reads as true and the text "0.25" reads as
    // 0.25, while the stored kinds stay as checked above.
    EXPECT_EQ(again->integerForKey("corvane.flag"), 1);
    EXPECT_EQ(again->boolForKey("corvane.count"), true);
    EXPECT_EQ(again->doubleForKey("corvane.tuning"), 0.25);
    EXPECT_EQ(again->stringForKey("corvane.tuning"), "0.25");
    EXPECT_EQ(again->objectForKey("when"), Value(ns::Date{100}));
    EXPECT_EQ(again->arrayForKey("list")->size(), 2u);

    again->removeObject("corvane.flag");
    EXPECT_FALSE(again->objectForKey("corvane.flag"));
    EXPECT_TRUE(again->set("corvane.count", Value()));  // null removes
    EXPECT_FALSE(again->objectForKey("corvane.count"));
    // A null on its own means removal, but a null inside an array has no stored form, so this set
    // is refused.
    EXPECT_FALSE(again->set("bad", Value(Value::Array{Value()})));
}

TEST_F(DefaultsTest, TheRegistrationDomainSitsBelowStoredValuesAndIsNeverWritten)
{
    auto d = UserDefaults::standard();
    // The registered false must be found as a value, not mistaken for a missing key.
    d->registerDefaults({{"com.apple.clock.docktile.showSecondHand", Value(false)}, {"shared", Value(1)}});
    EXPECT_EQ(d->objectForKey("com.apple.clock.docktile.showSecondHand"), Value(false));
    // A plug-in's own suite sees the process's registration too.
    auto dock = UserDefaults::suite("com.apple.dock");
    ASSERT_TRUE(dock);
    EXPECT_EQ(dock->objectForKey("shared"), Value(1));
    // Traces the layers for one key: registered 1, hidden by the stored 2, then visible again as 1
    // once the stored value is removed. Removal never reaches the registered value.
    d->set("shared", Value(2));
    EXPECT_EQ(d->objectForKey("shared"), Value(2));
    d->removeObject("shared");
    EXPECT_EQ(d->objectForKey("shared"), Value(1));
    EXPECT_EQ(d->dictionaryRepresentation().count("com.apple.clock.docktile.showSecondHand"), 1u);
    // The file may be missing or present without the key; either shows that the registered value
    // was not written, even though "shared" was set and removed in the same domain.
    auto onDisk = ns::plist::readFile(prefs("gg.velk.corvane.test.plist"));
    EXPECT_TRUE(!onDisk || !onDisk->find("com.apple.clock.docktile.showSecondHand"));
}

TEST_F(DefaultsTest, SuitesRefuseNamesThatCannotBeTheirOwnDomain)
{
    // The refusals cover no name, an empty name, the global domain, the main bundle's own
    // identifier, and names that would lead out of the preferences folder.
    EXPECT_FALSE(UserDefaults::suite(std::nullopt));
    EXPECT_FALSE(UserDefaults::suite(""));
    EXPECT_FALSE(UserDefaults::suite("NSGlobalDomain"));
    EXPECT_FALSE(UserDefaults::suite("gg.velk.corvane.test"));
    EXPECT_FALSE(UserDefaults::suite("../../etc/passwd"));
    EXPECT_FALSE(UserDefaults::suite(".."));
    auto spotlight = UserDefaults::suite("com.apple.spotlight");
    ASSERT_TRUE(spotlight);
    // An empty array is still a value, so the set succeeds and creates the suite's file.
    ASSERT_TRUE(spotlight->set("orderedItems", Value(Value::Array{})));
    EXPECT_TRUE(std::filesystem::exists(prefs("com.apple.spotlight.plist")));
    EXPECT_FALSE(UserDefaults::standard()->objectForKey("orderedItems"));
}

TEST_F(DefaultsTest, ObserversOfAKeyHearSetsAndOtherProcessesWritesOnTheNextRead)
{
    auto dock = UserDefaults::suite("com.apple.dock");
    std::vector<std::optional<Value>> heard;
    // The callback captures the local vector by reference, so the vector has to outlive the
    // observation. The returned token is what ends it later.
    auto o = dock->observe("tilesize", [&](const std::optional<Value>& v) { heard.push_back(v); });
    dock->set("tilesize", Value(64));
    dock->set("tilesize", Value(64));  // unchanged: no callback
    dock->set("orientation", Value("left"));
    EXPECT_EQ(heard.size(), 1u);
    ASSERT_TRUE(cf::Preferences::writeAsAnotherProcess("tilesize", Value(48), "com.apple.dock"));
    // This read is what notices the outside write and makes the observer hear 48; the synchronize
    // below finds nothing new and must not report it again.
    EXPECT_EQ(dock->objectForKey("tilesize"), Value(48));
    EXPECT_EQ(dock->objectForKey("orientation"), Value("left"));  // our own write was kept
    EXPECT_TRUE(dock->synchronize());
    EXPECT_EQ(heard, (std::vector<std::optional<Value>>{Value(64), Value(48)}));  // heard once
    // Another process's write lands under our next set: both are kept, ours has the last word.
    ASSERT_TRUE(cf::Preferences::writeAsAnotherProcess("autohide", Value(true), "com.apple.dock"));
    ASSERT_TRUE(cf::Preferences::writeAsAnotherProcess("tilesize", Value(40), "com.apple.dock"));
    // The set first takes in what is on disk, so the observer hears the other process's 40 and
    // then our 32, and autohide survives. The final 16 is not heard because the observation has
    // been removed by then.
    dock->set("tilesize", Value(32));
    EXPECT_EQ(dock->objectForKey("autohide"), Value(true));
    EXPECT_EQ(dock->objectForKey("tilesize"), Value(32));
    dock->removeObservation(o);
    dock->set("tilesize", Value(16));
    EXPECT_EQ(heard, (std::vector<std::optional<Value>>{Value(64), Value(48), Value(40), Value(32)}));
}

TEST_F(DefaultsTest, PreferencesSeeAnotherProcessesWritesAtOnce)
{
    using namespace cf::Preferences;
    EXPECT_FALSE(copyAppValue("NSGlassTintAmount", cf::PreferencesAnyApplication));
    ASSERT_TRUE(writeAsAnotherProcess("NSGlassTintAmount", Value(0.5), cf::PreferencesAnyApplication));
    // The any-application domain has a file name of its own, not one derived from a bundle
    // identifier.
    EXPECT_TRUE(std::filesystem::exists(prefs(".GlobalPreferences.plist")));
    EXPECT_EQ(copyAppValue("NSGlassTintAmount", cf::PreferencesAnyApplication), Value(0.5));
    ASSERT_TRUE(appSynchronize(cf::PreferencesAnyApplication));
    EXPECT_EQ(copyAppValue("NSGlassTintAmount", cf::PreferencesAnyApplication), Value(0.5));
    // An application's lookup falls back to the any-application domain, as do standard defaults.
    EXPECT_EQ(copyAppValue("NSGlassTintAmount", "com.apple.dock"), Value(0.5));
    EXPECT_EQ(UserDefaults::standard()->objectForKey("NSGlassTintAmount"), Value(0.5));
    // A removal is seen as well, and so is the file's going.
    ASSERT_TRUE(writeAsAnotherProcess("NSGlassTintAmount", std::nullopt, cf::PreferencesAnyApplication));
    EXPECT_FALSE(copyAppValue("NSGlassTintAmount", cf::PreferencesAnyApplication));
    ASSERT_TRUE(writeAsAnotherProcess("NSGlassTintAmount", Value(0.25), cf::PreferencesAnyApplication));
    EXPECT_EQ(copyAppValue("NSGlassTintAmount", cf::PreferencesAnyApplication), Value(0.25));
    // A deleted file counts as an empty domain, so 0.25 must vanish. This differs from a file that
    // exists but cannot be read, where the held values are kept.
    std::filesystem::remove(prefs(".GlobalPreferences.plist"));
    EXPECT_FALSE(copyAppValue("NSGlassTintAmount", cf::PreferencesAnyApplication));

    ASSERT_TRUE(setAppValue("tilesize", Value(64), "com.apple.dock"));
    EXPECT_EQ(copyAppValue("tilesize", "com.apple.dock"), Value(64));
    EXPECT_EQ(UserDefaults::suite("com.apple.dock")->objectForKey("tilesize"), Value(64));
    EXPECT_FALSE(setAppValue("x", Value(1), "../escape"));
}

// A file another process leaves unreadable (cut short mid-write) keeps the copy we have.
TEST_F(DefaultsTest, AChangedFileThatCannotBeReadKeepsTheValuesWeHave)
{
    auto dock = UserDefaults::suite("com.apple.dock");
    ASSERT_TRUE(dock->set("tilesize", Value(64)));
    EXPECT_EQ(dock->objectForKey("tilesize"), Value(64));
    {
        // The text starts like a binary property list but has no valid remainder. The inner block
        // closes the stream, so the bytes are on disk before the next read.
        std::ofstream out(prefs("com.apple.dock.plist"), std::ios::trunc | std::ios::binary);
        out << "bplist00 cut short";
    }
    EXPECT_EQ(dock->objectForKey("tilesize"), Value(64));
    // Writing needs the current contents to merge into, so an unreadable file makes the write
    // fail. Once a whole file replaces it, the next read gives 40.
    EXPECT_FALSE(cf::Preferences::writeAsAnotherProcess("tilesize", Value(48), "com.apple.dock"));
    ASSERT_TRUE(ns::plist::writeFile(Value(Value::Dictionary{{"tilesize", Value(40)}}), prefs("com.apple.dock.plist")));
    EXPECT_EQ(dock->objectForKey("tilesize"), Value(40));
}

// The real thing: a second process writes the domain while this one holds its copy.
TEST_F(DefaultsTest, AnotherProcesssWriteIsSeenOnTheNextRead)
{
    auto dock = UserDefaults::suite("com.apple.dock");
    ASSERT_TRUE(dock->set("tilesize", Value(64)));
    EXPECT_EQ(dock->integerForKey("tilesize"), 64);
    // 64, 48 and 32 all have two digits and fit in one byte, so a change of file length is no
    // reliable sign of the write.
    for (const std::int64_t size : {48, 32}) {
        const std::string command = std::string(FOUNDATION_POSTER_PATH) + " --write-default com.apple.dock tilesize " +
                                    std::to_string(size);
        // The child inherits the HOME set by the fixture, so it writes to the same folder.
        // std::system waits for it to finish, and the reads below therefore come after the write.
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_EQ(dock->integerForKey("tilesize"), size);
        EXPECT_EQ(cf::Preferences::copyAppValue("tilesize", "com.apple.dock"), Value(size));
    }
}

TEST_F(DefaultsTest, CurrentHostValuesAreTheirOwnDomain)
{
    using namespace cf::Preferences;
    const char* key = "com.apple.trackpad.fiveFingerPinchSwipeGesture";
    ASSERT_TRUE(setValue(key, Value(2), cf::PreferencesAnyApplication, cf::PreferencesCurrentUser, cf::PreferencesCurrentHost));
    EXPECT_EQ(copyValue(key, cf::PreferencesAnyApplication, cf::PreferencesCurrentUser, cf::PreferencesCurrentHost), Value(2));
    // The same key under any host stays empty: the lookup does not fall across from one host
    // domain to the other, nor to another user's values.
    EXPECT_FALSE(copyValue(key, cf::PreferencesAnyApplication, cf::PreferencesCurrentUser, cf::PreferencesAnyHost));
    EXPECT_FALSE(copyValue(key, cf::PreferencesAnyApplication, "someone-else", cf::PreferencesCurrentHost));
    EXPECT_TRUE(std::filesystem::exists(prefs("ByHost/.GlobalPreferences.plist")));
}

TEST_F(DefaultsTest, EveryStoredValueSurvivesLaterWritesOfTheDomain)
{
    // Values at the edges of storage: dates beyond a signed 32-bit count of seconds, one with a
    // fraction, both 64-bit limits and nested containers. The strings with a NUL are given
    // explicit lengths, 3 and 7, because a plain literal would end at the NUL.
    const Value::Dictionary stored{
        {"distantFuture", Value(ns::Date{63113904000.0})},
        {"distantPast", Value(ns::Date{-63114076800.0})},
        {"before1933", Value(ns::Date{-2147483649.5})},
        {"withNUL", Value(std::string("a\0b", 3))},
        {std::string("key\0NUL", 7), Value(1)},
        {"int64Max", Value(static_cast<long long>(std::numeric_limits<std::int64_t>::max()))},
        {"int64Min", Value(static_cast<long long>(std::numeric_limits<std::int64_t>::min()))},
        {"nested", Value(Value::Array{Value(Value::Dictionary{{"when", Value(ns::Date{4e9})}}), Value(ns::Data{0, 0xff})})},
    };
    auto d = UserDefaults::suite("gg.velk.corvane.test.values");
    // Each set writes the domain again, so values stored early must come through the writes of
    // those after them, and "later" adds one more write after the last.
    for (const auto& [key, value] : stored)
        EXPECT_TRUE(d->set(key, value)) << key;
    EXPECT_TRUE(d->set("later", Value(1)));

    UserDefaults::resetForTesting();  // as a fresh process would
    auto fresh = UserDefaults::suite("gg.velk.corvane.test.values");
    for (const auto& [key, value] : stored)
        EXPECT_EQ(fresh->objectForKey(key), value) << key;
    EXPECT_EQ(fresh->objectForKey("later"), Value(1));
}

TEST_F(DefaultsTest, AnXMLFileFromAnotherProgramKeepsItsValuesThroughAnUnrelatedWrite)
{
    std::filesystem::create_directories(prefs(""));
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                            "<key>expires</key><date>4001-01-01T00:00:00Z</date>"
                            "<key>size</key><integer>64</integer>"
                            "<key>label</key><string>Dock &amp; Menu</string>"
                            "</dict></plist>\n";
    {
        std::ofstream out(prefs("gg.velk.corvane.test.xml.plist"), std::ios::binary);
        out << xml;
    }
    auto d = UserDefaults::suite("gg.velk.corvane.test.xml");
    // This set has to load the foreign file, add its key and write everything back; starting from
    // an empty dictionary would lose the other three.
    ASSERT_TRUE(d->set("unrelated", Value(true)));
    const auto onDisk = ns::plist::readFile(prefs("gg.velk.corvane.test.xml.plist"));
    ASSERT_TRUE(onDisk);
    // Comparing the whole dictionary catches lost, added or altered entries. The year 4001 becomes
    // 63113904000 seconds counted from the start of 2001, and the escaped ampersand becomes a
    // plain one.
    EXPECT_EQ(*onDisk, Value(Value::Dictionary{{"expires", Value(ns::Date{63113904000.0})},
                                               {"size", Value(64)},
                                               {"label", Value("Dock & Menu")},
                                               {"unrelated", Value(true)}}));
}

TEST_F(DefaultsTest, AFileThatIsThereButCannotBeReadIsKeptAndTheWriteFails)
{
    struct Row {
        const char* name;
        std::string bytes;
        std::filesystem::perms perms;
    };
    // Dereferences the result of the write without a check, so it may be given only values that
    // can be serialised.
    const auto bytesOf = [](const Value& v) {
        const auto b = ns::plist::write(v);
        return std::string(b->begin(), b->end());
    };
    const auto readWrite = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    // A valid dictionary, so in the mode 000 row the permissions alone stop the file from being
    // read.
    const std::string others = bytesOf(Value(Value::Dictionary{{"other", Value("keep me")}, {"more", Value(2)}}));
    std::vector<Row> rows{
        {"not a property list", "\x01\x02 garbage", readWrite},
        {"not a dictionary", bytesOf(Value(Value::Array{Value(1)})), readWrite},
    };
    if (::geteuid() != 0)  // root reads a mode-000 file anyway
        rows.push_back({"mode 000", others, std::filesystem::perms::none});
    std::filesystem::create_directories(prefs(""));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one domain and file, so any copy held from the previous row must go
        // before the file is replaced.
        UserDefaults::resetForTesting();
        const std::string file = prefs("gg.velk.corvane.test.unreadable.plist");
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << row.bytes;
        }
        // Set after the stream has closed, since opening the file for writing needs the permission
        // that the last row takes away.
        std::filesystem::permissions(file, row.perms);
        auto d = UserDefaults::suite("gg.velk.corvane.test.unreadable");
        EXPECT_FALSE(d->set("k", Value(1)));
        EXPECT_FALSE(d->synchronize());
        // Access is restored so that the bytes can be read back here.
        std::filesystem::permissions(file, readWrite);
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), row.bytes);
    }
}

TEST_F(DefaultsTest, TypedReadersConvertAsThePlatformDoes)
{
    // An empty optional means the reader finds no conversion, which is a different answer from
    // false or zero.
    struct Row {
        const char* name;
        Value value;
        std::optional<bool> b;
        std::optional<std::int64_t> i;
        std::optional<double> d;
    };
    const auto max64 = std::numeric_limits<std::int64_t>::max();
    // Numbers are true when not zero, so 0.25 is true though its integer is 0. Text is read by its
    // leading number: "+1e3" gives integer 1 but double 1000, and "0.5" is false, unlike a real
    // fraction. Words such as "YES" convert to a bool only, and integers out of range stop at the
    // 64-bit maximum.
    const std::vector<Row> rows{
        {"true", Value(true), true, 1, 1.0},
        {"false", Value(false), false, 0, 0.0},
        {"one", Value(1), true, 1, 1.0},
        {"zero", Value(0), false, 0, 0.0},
        {"minus three", Value(-3), true, -3, -3.0},
        {"a real truncates", Value(2.9), true, 2, 2.9},
        {"towards zero", Value(-2.9), true, -2, -2.9},
        {"a fraction is true", Value(0.25), true, 0, 0.25},
        {"real zero", Value(0.0), false, 0, 0.0},
        {"a huge real", Value(1e300), true, max64, 1e300},
        {"\"0.5\"", Value("0.5"), false, 0, 0.5},
        {"\"YES\"", Value("YES"), true, std::nullopt, std::nullopt},
        {"\"true\"", Value("true"), true, std::nullopt, std::nullopt},
        {"\"NO\"", Value("NO"), false, std::nullopt, std::nullopt},
        {"\"false\"", Value("false"), false, std::nullopt, std::nullopt},
        {"\" 42 apples\"", Value(" 42 apples"), true, 42, 42.0},
        {"\"-7\"", Value("-7"), true, -7, -7.0},
        {"\"+1e3\"", Value("+1e3"), true, 1, 1000.0},
        {"\"0\"", Value("0"), false, 0, 0.0},
        {"beyond 64 bits", Value("99999999999999999999"), true, max64, 1e20},
        {"\"hello\"", Value("hello"), std::nullopt, std::nullopt, std::nullopt},
        {"an empty string", Value(""), std::nullopt, std::nullopt, std::nullopt},
        {"a date", Value(ns::Date{1}), std::nullopt, std::nullopt, std::nullopt},
        {"data", Value(ns::Data{1}), std::nullopt, std::nullopt, std::nullopt},
        {"an array", Value(Value::Array{Value(1)}), std::nullopt, std::nullopt, std::nullopt},
    };
    auto d = UserDefaults::suite("gg.velk.corvane.test.typed");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(d->set("k", row.value));
        EXPECT_EQ(d->boolForKey("k"), row.b);
        EXPECT_EQ(d->integerForKey("k"), row.i);
        EXPECT_EQ(d->doubleForKey("k"), row.d);
        EXPECT_EQ(d->objectForKey("k"), row.value);  // the raw reader keeps the stored kind
    }
    // These test for an empty optional; a stored false or zero would make them fail.
    EXPECT_FALSE(d->boolForKey("missing"));
    EXPECT_FALSE(d->integerForKey("missing"));
    EXPECT_FALSE(d->doubleForKey("missing"));
}
