// Archives whose folder trees go deeper, or whose paths grow longer, than any bundle: refused
// before anything is written at that depth, with nothing beside the staging folder; trees just
// inside the caps unpack whole, links through them included.

#include "UpdaterFixture.h"

#include "Updater/Extractor.h"

namespace corvane::test {
namespace {

using K = ArchiveEntry::Kind;

class DeepArchive : public ::testing::Test {
protected:
    TempDir dir;
    std::string staging = dir.file("staging");
    std::string archive = dir.file("update.archive");

    std::optional<ns::Error> extract(const std::vector<ArchiveEntry>& entries, ArchiveFormat format)
    {
        std::error_code ec;
        fs::remove_all(staging, ec);
        fs::create_directories(staging);
        writeFile(archive, makeArchive(entries, format));
        return upd::Extractor::extract(archive, staging, upd::Extractor::Limits{}, {});
    }

    bool nothingBeside() const
    {
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path() != staging && e.path() != archive)
                return false;
        return true;
    }

    // The most folders on any path below the staging folder.
    std::size_t deepestUnpacked() const
    {
        std::size_t deepest = 0;
        for (auto it = fs::recursive_directory_iterator(staging); it != fs::recursive_directory_iterator(); ++it)
            deepest = std::max(deepest, static_cast<std::size_t>(it.depth()) + 1);
        return deepest;
    }
};

// A bundle with a chain of `levels` folders under Contents/Resources, one entry per folder, and a
// file at the bottom, as a folder tree is archived.
std::vector<ArchiveEntry> chain(std::size_t levels, const std::string& folder = "d")
{
    auto entries = bundleEntries("Corvane.app", productID, "200");
    std::string path = "Corvane.app/Contents/Resources";
    for (std::size_t i = 0; i < levels; ++i) {
        path += "/" + folder;
        entries.push_back({K::dir, path, ""});
    }
    entries.push_back({K::file, path + "/bottom", "deep"});
    return entries;
}

std::vector<ArchiveEntry> with(ArchiveEntry extra)
{
    auto e = bundleEntries("Corvane.app", productID, "200");
    e.push_back(std::move(extra));
    return e;
}

// A chain with a link at its bottom back to the bundle's top, and a file written through it.
std::vector<ArchiveEntry> throughALink(std::size_t levels)
{
    auto entries = chain(levels);
    std::string path = "Corvane.app/Contents/Resources", up = "../..";
    for (std::size_t i = 0; i < levels; ++i) {
        path += "/d";
        up += "/..";
    }
    entries.push_back({K::symlink, path + "/top", up});
    entries.push_back({K::file, path + "/top/Contents/Info.plist", "replaced"});
    return entries;
}

constexpr std::size_t above = 3;  // Corvane.app/Contents/Resources

TEST_F(DeepArchive, TreesBeyondTheCapsAreRefusedBeforeAnythingIsWrittenThere)
{
    const upd::Extractor::Limits limits;
    struct Case {
        std::string name;
        std::vector<ArchiveEntry> entries;
        std::string says;
    };
    // 120 folders of 9 bytes make a path over 1,024 bytes with fewer than 128 folders.
    const std::vector<Case> cases = {
        {"one folder too deep", chain(limits.maxDepth - above), "folders deep"},
        {"a thousand folders", chain(1000), "lies more than 128 folders deep"},
        {"a long path", chain(115, "eightchr"), "has a path longer than 1024 bytes"},
        {"one long name", chain(1, std::string(1100, 'n')), "has a path longer than 1024 bytes"},
        {"a write through a link deep down", throughALink(100), "cannot be written (it lies behind the link"},
        // A link at the deepest place a link may be, to the bundle's top; another climbs one
        // further through it.
        {"a climb through the deepest link", [] {
             constexpr std::size_t levels = 128 - 4;
             auto e = chain(levels);
             std::string down, up;
             for (std::size_t i = 0; i < levels; ++i)
                 down += "d/";
             for (std::size_t i = 0; i < levels + 2; ++i)
                 up += "../";
             e.push_back({K::symlink, "Corvane.app/Contents/Resources/" + down + "top", up});
             e.push_back({K::symlink, "Corvane.app/Contents/Resources/out", down + "top/.."});
             return e;
         }(), "points outside its bundle"},
        {"a link at the bundle's top climbing out", with({K::symlink, "Corvane.app/out", "../Other.app"}), "points outside its bundle"},
        {"a folder over a link", [] {
             auto e = chain(1);
             e.push_back({K::symlink, "Corvane.app/Contents/Resources/up", ".."});
             e.push_back({K::dir, "Corvane.app/Contents/Resources/up", ""});
             return e;
         }(), "cannot be written (it lies behind the link \"Corvane.app/Contents/Resources/up\")"},
    };
    for (const auto format : {ArchiveFormat::tarGzip, ArchiveFormat::zip}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name + (format == ArchiveFormat::zip ? " (zip)" : " (tar)"));
            const auto error = extract(c.entries, format);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code, static_cast<std::int64_t>(upd::ErrorCode::archive));
            const std::string text = error->localizedDescription();
            EXPECT_NE(text.find(c.says), std::string::npos) << text;
            EXPECT_LT(text.size(), 400u) << "the entry's name is cut short in the message";
            EXPECT_LE(deepestUnpacked(), limits.maxDepth);
            EXPECT_TRUE(nothingBeside());
        }
    }
}

TEST_F(DeepArchive, TreesJustInsideTheCapsUnpackWhole)
{
    const upd::Extractor::Limits limits;
    // The deepest file lies exactly at the depth cap; the longest path is exactly at the length cap.
    auto deep = chain(limits.maxDepth - above - 1);
    std::string path = "Corvane.app/Contents/Resources";
    for (std::size_t i = 0; i < limits.maxDepth - above - 1; ++i)
        path += "/d";
    // A link at the bottom back up to Resources, and one at the top down to the bottom.
    deep.push_back({K::symlink, path + "/up", [&] {
                        std::string up;
                        for (std::size_t i = 0; i < limits.maxDepth - above - 1; ++i)
                            up += "../";
                        return up + "d";
                    }()});
    deep.push_back({K::symlink, "Corvane.app/Contents/Resources/down", path.substr(std::string("Corvane.app/Contents/Resources/").size())});
    auto longPath = bundleEntries("Corvane.app", productID, "200");
    // Names of 200 bytes, within every file system's limit on one name.
    std::string longest = "Corvane.app/Contents/Resources";
    while (longest.size() + 201 < limits.maxPathBytes)
        longest += "/" + std::string(200, 'l');
    longest += "/" + std::string(limits.maxPathBytes - longest.size() - 1, 'f');
    ASSERT_EQ(longest.size(), limits.maxPathBytes);
    longPath.push_back({K::file, longest, "long"});
    for (const auto format : {ArchiveFormat::tarGzip, ArchiveFormat::zip}) {
        SCOPED_TRACE(format == ArchiveFormat::zip ? "zip" : "tar");
        ASSERT_EQ(extract(deep, format), std::nullopt);
        EXPECT_EQ(deepestUnpacked(), limits.maxDepth);
        std::ifstream bottom(staging + "/" + path + "/bottom");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(bottom), {}), "deep");
        EXPECT_TRUE(fs::exists(staging + "/Corvane.app/Contents/Resources/down/bottom"));
        EXPECT_TRUE(fs::is_directory(staging + "/" + path + "/up"));
        ASSERT_EQ(extract(longPath, format), std::nullopt);
        EXPECT_TRUE(fs::exists(staging + "/" + longest));
    }
}

// A refusal names the entry, and the link it lies behind, by their first 120 characters: a
// longer name is cut there and marked, one of 120 is shown whole.
TEST_F(DeepArchive, NamesInARefusalAreCutAfterTheir120thCharacter)
{
    const std::string link = "Corvane.app/Contents/Resources/" + std::string(89, 'u');
    ASSERT_EQ(link.size(), 120u);
    const std::string entry = link + "/Info.plist";
    auto entries = chain(1);
    entries.push_back({K::symlink, link, ".."});
    entries.push_back({K::file, entry, "replaced"});
    for (const auto format : {ArchiveFormat::tarGzip, ArchiveFormat::zip}) {
        SCOPED_TRACE(format == ArchiveFormat::zip ? "zip" : "tar");
        const auto error = extract(entries, format);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->localizedDescription(), "The update archive was refused: the entry \"" + entry.substr(0, 120) +
                                                     "...\" cannot be written (it lies behind the link \"" + link + "\").");
    }
}

} // namespace
} // namespace corvane::test
