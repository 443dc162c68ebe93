/*
 * Builds wallpaper store dictionaries and checks which aerial video they lead to for one display,
 * whether they ask for shuffling, and when the store file counts as changed. The lookup and rule
 * tests pass a dictionary straight in; the date and caching tests write a store file into a
 * temporary home. The code under test keeps state between calls, so the fixture resets it before
 * each test.
 */
#include "Backdrop/DesktopPictures.h"

#include "Foundation/FileManager.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

using namespace corvane;
namespace dp = corvane::DesktopPictures;
using Dict = ns::Value::Dictionary;

namespace {

const std::string uuid = "37D8832A-2D66-02CA-B9F7-8F30A301B230";

// One side ("Linked" or "Desktop") whose first choice has this provider and asset.
ns::Value side(const std::string& provider, const std::string& asset = "")
{
    Dict choice{{"Provider", ns::Value(provider)}};
    if (!asset.empty()) {
        // The configuration is a property list serialised to data inside the outer one, so a
        // reader has to parse twice to reach assetID.
        const auto nested = ns::plist::write(ns::Value(Dict{{"assetID", ns::Value(asset)}}));
        choice.emplace("Configuration", ns::Value(*nested));
    }
    return ns::Value(Dict{{"Content", ns::Value(Dict{{"Choices", ns::Value(ns::Value::Array{ns::Value(choice)})}})}});
}

ns::Value entry(std::optional<ns::Value> linked, std::optional<ns::Value> desktop = std::nullopt)
{
    Dict d;
    if (linked)
        d.emplace("Linked", *linked);
    if (desktop)
        d.emplace("Desktop", *desktop);
    return ns::Value(std::move(d));
}

class WallpaperStore : public ::testing::Test {
protected:
    // The home member is built before SetUp runs, so the temporary home is in place by now. The
    // reset also lets the read count start from zero.
    void SetUp() override { dp::resetStoreForTesting(); }

    std::string folder() const { return home.path() + "/Library/Application Support/com.apple.wallpaper"; }

    // Puts a video for the asset where the store's videos live.
    void video(const std::string& asset)
    {
        const std::string videos = folder() + "/aerials/videos";
        ASSERT_TRUE(ns::FileManager::defaultManager().createDirectory(ns::URL::fileURL(videos, true), true).ok());
        // The file stays empty, as the lookup is tested for its path and not for its contents.
        FILE* f = std::fopen((videos + "/" + asset + ".mov").c_str(), "wb");
        ASSERT_TRUE(f);
        std::fclose(f);
    }

    std::optional<std::string> videoFor(const ns::Value& store) const
    {
        const auto url = dp::readWallpaperStore(store, uuid);
        if (!url)
            return std::nullopt;
        // Cuts off the temporary part of the path, which changes from run to run, so the cases can
        // name fixed paths.
        return url->path().substr(folder().size());
    }

    void writeStore(const ns::Value& store)
    {
        ASSERT_TRUE(ns::FileManager::defaultManager().createDirectory(ns::URL::fileURL(folder() + "/Store", true), true).ok());
        ASSERT_TRUE(ns::plist::writeFile(store, dp::storePath()));
    }

    test::TempHome home;
};

} // namespace

TEST_F(WallpaperStore, TheFirstEntryWithAProviderDecides)
{
    // A1 and B2 are the videos that exist. C3 has no file, whereas "../videos/A1" would lead back
    // to A1.mov, so that case fails because of the id itself.
    video("A1");
    video("B2");
    const ns::Value aerialForAll = entry(side("com.apple.wallpaper.choice.aerials", "B2"));
    struct Case {
        const char* what;
        Dict root;
        std::optional<std::string> expected;
    };
    // The display's own entry is tried before the shared ones. An entry without a first choice
    // passes the search on, but one with a provider ends it even when that is no aerial: the
    // picture case gives nothing although B2 could be played.
    const std::vector<Case> cases = {
        {"display aerial", {{"Displays", ns::Value(Dict{{uuid, entry(side("x.aerials", "A1"))}})}}, "/aerials/videos/A1.mov"},
        {"display picture beats an aerial for all",
         {{"Displays", ns::Value(Dict{{uuid, entry(side("com.apple.wallpaper.choice.image"))}})},
          {"AllSpacesAndDisplays", aerialForAll}},
         std::nullopt},
        {"an entry without sides passes on",
         {{"Displays", ns::Value(Dict{{uuid, ns::Value(Dict{})}})}, {"AllSpacesAndDisplays", aerialForAll}},
         "/aerials/videos/B2.mov"},
        {"empty choices pass on",
         {{"Displays",
           ns::Value(Dict{{uuid, ns::Value(Dict{{"Linked", ns::Value(Dict{{"Content", ns::Value(Dict{{"Choices", ns::Value(ns::Value::Array{})}})}})}})}})},
          {"SystemDefault", aerialForAll}},
         "/aerials/videos/B2.mov"},
        {"linked wins over desktop", {{"AllSpacesAndDisplays", entry(side("p.aerials", "A1"), side("p.aerials", "B2"))}},
         "/aerials/videos/A1.mov"},
        {"desktop without linked", {{"AllSpacesAndDisplays", entry(std::nullopt, side("p.aerials", "B2"))}},
         "/aerials/videos/B2.mov"},
        {"another display's entry", {{"Displays", ns::Value(Dict{{"OTHER", entry(side("x.aerials", "A1"))}})}}, std::nullopt},
        {"missing video file", {{"SystemDefault", entry(side("x.aerials", "C3"))}}, std::nullopt},
        {"asset id that climbs out and back in", {{"SystemDefault", entry(side("x.aerials", "../videos/A1"))}}, std::nullopt},
        {"asset id with a slash", {{"SystemDefault", entry(side("x.aerials", "videos/A1"))}}, std::nullopt},
        {"aerial without configuration", {{"SystemDefault", entry(side("x.aerials"))}}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(videoFor(ns::Value(c.root)), c.expected);
    }
    EXPECT_FALSE(dp::readWallpaperStore(ns::Value("not a dictionary"), uuid));
}

TEST_F(WallpaperStore, ShuffleRules)
{
    struct Case {
        const char* what;
        ns::Value value;
        bool shuffles;
    };
    // The search goes through dictionaries and arrays at depth. "$null", an empty text and a null
    // object count as no shuffle but do not stop it: the last case still finds the inner 1. Other
    // values count whatever they hold, even an empty dictionary, and so does a provider with
    // "shuffle" in its name, in either case.
    const std::vector<Case> cases = {
        {"$null", ns::Value(Dict{{"Shuffle", ns::Value("$null")}}), false},
        {"empty", ns::Value(Dict{{"Shuffle", ns::Value("")}}), false},
        {"null object", ns::Value(Dict{{"Shuffle", ns::Value()}}), false},
        {"a number", ns::Value(Dict{{"Shuffle", ns::Value(3600)}}), true},
        {"a dictionary", ns::Value(Dict{{"Shuffle", ns::Value(Dict{})}}), true},
        {"a text", ns::Value(Dict{{"Shuffle", ns::Value("afterLogin")}}), true},
        {"provider in any case, deep in an array",
         ns::Value(Dict{{"Displays", ns::Value(ns::Value::Array{ns::Value(Dict{{"Provider", ns::Value("com.apple.SHUFFLE.photos")}})})}}),
         true},
        {"plain provider", ns::Value(Dict{{"Provider", ns::Value("com.apple.wallpaper.choice.image")}}), false},
        {"nested under $null", ns::Value(Dict{{"Shuffle", ns::Value("$null")}, {"Inner", ns::Value(Dict{{"Shuffle", ns::Value(1)}})}}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dp::hasShuffle(c.value), c.shuffles);
    }
}

TEST_F(WallpaperStore, WithoutAFileThereIsNoDateAndNoShuffle)
{
    EXPECT_FALSE(dp::storeDate());
    // No known date and no file agree, so nothing has changed. Once the file exists, the same
    // argument means a change.
    EXPECT_FALSE(dp::storeChanged(std::nullopt));
    EXPECT_FALSE(dp::shuffles(std::nullopt));
    writeStore(ns::Value(Dict{{"Shuffle", ns::Value(1)}}));
    const auto date = dp::storeDate();
    ASSERT_TRUE(date);
    EXPECT_TRUE(dp::storeChanged(std::nullopt));
    EXPECT_FALSE(dp::storeChanged(date));
}

TEST_F(WallpaperStore, ShufflesReadsTheFileOncePerDate)
{
    writeStore(ns::Value(Dict{{"Shuffle", ns::Value(1)}}));
    // Taken before the rewrite, because the first verdict is kept under this date.
    const auto date = dp::storeDate();
    EXPECT_TRUE(dp::shuffles(date));
    // Rewritten without a shuffle, but asked for the same date: the verdict stands.
    writeStore(ns::Value(Dict{{"Provider", ns::Value("plain")}}));
    EXPECT_TRUE(dp::shuffles(date));
    EXPECT_EQ(dp::shuffleReads(), 1);
    // A date one second later makes the file be read again. It now holds no shuffle, and the count
    // goes from 1 to 2.
    EXPECT_FALSE(dp::shuffles(ns::Date{date->secondsSinceReferenceDate + 1}));
    EXPECT_EQ(dp::shuffleReads(), 2);
}
