/*
 * Builds small update archives in memory, sound, damaged or carrying links, and checks what the
 * extractor does with the bytes. The fixture writes them to one archive file, unpacks that into an
 * emptied staging folder and hands back the extractor's error, or nothing on success. After the
 * damage and link tests it also looks for strays beside the staging folder, whether or not the
 * archive was refused. Choosing the bundle is a second step, done by findBundle on a staging
 * folder that has just been filled.
 */
#include "UpdaterFixture.h"

#include "Updater/Extractor.h"

namespace corvane::test {
namespace {

using K = ArchiveEntry::Kind;

// Unpacks archives straight through the extractor into a staging folder inside a folder of
// its own, so anything landing beside the staging folder shows.
class Extraction : public ::testing::Test {
protected:
    TempDir dir;
    std::string staging = dir.file("staging");
    std::string archive = dir.file("update.archive");

    // Staging is emptied and made anew on each call, so one test can unpack many archives in a
    // loop without leftovers of the previous one deciding the outcome. The archive file is
    // overwritten in place.
    std::optional<ns::Error> extract(const std::string& bytes)
    {
        std::error_code ec;
        fs::remove_all(staging, ec);
        fs::create_directories(staging);
        writeFile(archive, bytes);
        return upd::Extractor::extract(archive, staging, upd::Extractor::Limits{}, {});
    }

    // Only the archive and the staging folder lie in the test's folder.
    bool nothingBeside() const
    {
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path() != staging && e.path() != archive)
                return false;
        return true;
    }
};

// `bytes` as one gzip stream.
std::string gzip(const std::string& bytes)
{
    std::string out;
    archive* a = archive_write_new();
    // The raw format writes the entry's data with no header around it, so the compressed stream
    // holds just the given bytes. That lets a test wrap a broken tar in a sound gzip layer.
    archive_write_set_format_raw(a);
    archive_write_add_filter_gzip(a);
    archive_write_open(
        a, &out, nullptr,
        [](archive*, void* user, const void* buffer, size_t n) -> la_ssize_t {
            static_cast<std::string*>(user)->append(static_cast<const char*>(buffer), n);
            // Reporting all n bytes as taken tells libarchive that nothing is left over; a smaller
            // count would make it offer the rest again.
            return static_cast<la_ssize_t>(n);
        },
        nullptr);
    // The raw writer still wants one regular-file entry before it takes data; the name given here
    // does not reach the output.
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, "data");
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
    archive_write_header(a, entry);
    archive_write_data(a, bytes.data(), bytes.size());
    archive_entry_free(entry);
    // Closing pushes the compressor's last bytes and the gzip trailer through the callback, so
    // `out` is complete only after this call.
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

std::vector<ArchiveEntry> bundle() { return bundleEntries("Corvane.app", productID, "200"); }

// Appends the links after the bundle's own entries and in the order given. The order matters to
// the cases in which a later link changes where an earlier one leads.
std::vector<ArchiveEntry> withLinks(std::vector<std::pair<std::string, std::string>> links)
{
    auto e = bundle();
    for (auto& [path, target] : links)
        e.push_back({K::symlink, path, target});
    return e;
}

// Damaged copies of a good archive, in both formats, are refused with a clear reason (or,
// when the damage misses what is read, unpacked), and none brings the extractor down. Among
// them are those libarchive reports without any text at all: a zip cut inside an entry's
// header, a gzip stream cut inside its trailer.
TEST_F(Extraction, DamagedArchivesAreRefusedWithAReasonAndNothingLandsBesideTheStagingFolder)
{
    for (const auto format : {ArchiveFormat::tarGzip, ArchiveFormat::zip}) {
        const std::string good = makeArchive(bundle(), format);
        // The undamaged archive has to unpack first; otherwise the refusals counted below would
        // prove nothing about the damage.
        ASSERT_EQ(extract(good), std::nullopt);
        std::vector<std::string> damaged;
        // Spreads about 40 cuts over the archive: 4,000 bytes give a step of 100 and cuts at 0,
        // 100 and so on up to 3,900. The minimum of 1 keeps the loops moving when the archive is
        // under 40 bytes. The cut at 0 is an empty file.
        const std::size_t step = std::max<std::size_t>(1, good.size() / 40);
        for (std::size_t cut = 0; cut < good.size(); cut += step)
            damaged.push_back(good.substr(0, cut));
        // The coarse step would jump over most of the archive's end, so the last 16 bytes are also
        // taken off one at a time. A gzip trailer is 8 bytes long, so these cuts fall inside it
        // and just before it.
        for (std::size_t tail = 1; tail <= 16 && tail < good.size(); ++tail)
            damaged.push_back(good.substr(0, good.size() - tail));
        for (std::size_t at = 0; at < good.size(); at += step) {
            std::string flipped = good;
            // XOR with a nonzero value changes the byte whatever it was, so no copy equals the
            // good archive.
            flipped[at] = static_cast<char>(flipped[at] ^ 0x5a);
            damaged.push_back(flipped);
        }
        int refused = 0;
        for (const auto& bytes : damaged) {
            const auto error = extract(bytes);
            if (error) {
                ++refused;
                const std::string text = error->localizedDescription();
                EXPECT_EQ(error->code, static_cast<std::int64_t>(upd::ErrorCode::archive));
                EXPECT_EQ(text.rfind("The update archive was refused: ", 0), 0u) << text;
                // Empty brackets would mean the message left room for a reason and had none to put
                // there.
                EXPECT_EQ(text.find("()"), std::string::npos) << text;
            }
            ASSERT_TRUE(nothingBeside());
        }
        // A flipped byte may go unnoticed, so no single copy is required to fail; this floor keeps
        // the test from passing when hardly anything is refused.
        EXPECT_GT(refused, 16);
    }
}

TEST_F(Extraction, AGzipStreamOfADamagedTarIsRefused)
{
    std::string tar = makeArchive(bundle(), ArchiveFormat::tar);
    ASSERT_GT(tar.size(), 2048u);
    // Tar is laid out in 512-byte records, so 1024 to 1535 is the whole third record. Changing it
    // spoils the header's checksum, and the size check above keeps the range inside the archive.
    for (std::size_t at = 1024; at < 1536; ++at)  // the third entry's header
        tar[at] = static_cast<char>(tar[at] ^ 0x33);
    // Both streams are compressed after the damage, so gzip finds nothing wrong and the tar reader
    // has to refuse. The second one ends 188 bytes into the second record (700 - 512).
    for (const auto& bytes : {gzip(tar), gzip(tar.substr(0, 700))}) {
        const auto error = extract(bytes);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->localizedDescription().find("()"), std::string::npos) << error->localizedDescription();
        EXPECT_TRUE(nothingBeside());
    }
}

// Links are resolved through the links unpacked before and after them; whatever stays inside
// the bundle unpacks, and on disk it really does stay inside.
TEST_F(Extraction, LinksAreResolvedThroughOtherLinksAndMayNotLeaveTheirBundle)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;
        bool refused;
    };
    const std::string c = "Corvane.app/Contents/";
    // In the climbing chain a1 leads to Corvane.app, and a2, being a1/.., to the folder above it,
    // which is already outside. In the case after it, b/.. looks like Contents until b turns out
    // to be a link to Corvane.app; then a1 leads out as well.
    const std::vector<Case> cases = {
        {"through a link that stays", {{c + "Other", "Current/../MacOS/Corvane"}}, false},
        {"a link to a link", {{c + "Again", "Current"}, {c + "Program", "Again/Corvane"}}, false},
        {"a link at the top into the bundle", {{"Shortcut", "Corvane.app/Contents"}}, false},
        {"a chain climbing one folder a link", {{c + "a1", ".."}, {c + "a2", "a1/.."}, {c + "a3", "a2/.."}, {c + "a4", "a3/.."}}, true},
        {"a later link turning an earlier one outward", {{c + "a1", "b/.."}, {c + "b", ".."}}, true},
        {"a climb above the bundle and back", {{c + "x", "../../Corvane.app/Contents"}}, true},
        {"a link into a sibling at the top", {{c + "x", "../../Other.app"}}, true},
        {"a loop", {{c + "p", "q"}, {c + "q", "p"}}, true},
        {"a target longer than any path", {{c + "long", std::string(5000, 'a')}}, true},
    };
    for (const auto& test : cases) {
        const auto error = extract(makeArchive(withLinks(test.links)));
        EXPECT_EQ(error.has_value(), test.refused) << test.name << ": " << (error ? error->localizedDescription() : "");
        if (error) {
            EXPECT_NE(error->localizedDescription().find("points outside its bundle"), std::string::npos) << test.name;
        }
        EXPECT_TRUE(nothingBeside()) << test.name;
        if (error)
            continue;
        // Both sides are made canonical because the temporary folder may itself be reached through
        // a link, as /var is on macOS; comparing the plain spelling would then fail for links that
        // stay inside.
        const fs::path top = fs::weakly_canonical(staging);
        for (const auto& [path, target] : test.links) {
            const fs::path resolved = fs::weakly_canonical(fs::path(staging) / path);
            // A link lying directly in staging belongs to no bundle, so staging is its boundary;
            // one further down is held to Corvane.app.
            const fs::path bundleTop = path.find('/') == std::string::npos ? top : top / "Corvane.app";
            EXPECT_EQ(resolved.string().rfind(bundleTop.string(), 0), 0u) << test.name << ": " << path << " -> " << resolved;
        }
    }
}

TEST_F(Extraction, TheBundleMustCarryTheBuildTheFeedOffers)
{
    struct Case {
        const char* build;
        const char* offered;
        const char* says;  // empty when found
    };
    // The installed build is 100 throughout. Builds 101 and 999 are both newer, yet each is
    // refused when the feed offered the other, so being newer is not enough. Build 99 matches its
    // offer and fails only for being older than 100. 200.0 and 200 count as the same build.
    for (const Case& test : std::vector<Case>{{"200", "200", ""},
                                             {"200.0", "200", ""},
                                             {"101", "999", "is not the offered 999"},
                                             {"999", "101", "is not the offered 101"},
                                             {"99", "99", "not newer"}}) {
        // Unpacking succeeds for every build here, even the old one; the build is judged only by
        // findBundle.
        ASSERT_EQ(extract(makeArchive(bundleEntries("Corvane.app", productID, test.build))), std::nullopt);
        const auto found = upd::Extractor::findBundle(staging, productID, "100", test.offered);
        if (!*test.says) {
            EXPECT_TRUE(std::holds_alternative<std::string>(found)) << test.build;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<ns::Error>(found)) << test.build;
        const auto& error = std::get<ns::Error>(found);
        EXPECT_EQ(error.code, static_cast<std::int64_t>(upd::ErrorCode::bundle));
        EXPECT_NE(error.localizedDescription().find(test.says), std::string::npos) << error.localizedDescription();
    }
}

} // namespace
} // namespace corvane::test
