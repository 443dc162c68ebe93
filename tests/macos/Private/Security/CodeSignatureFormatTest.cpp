// The signature list as it is written to disk, which the signing tool, the tile host and bundles
// signed by earlier builds all share: its first line, one line per sealed file or link with its
// escaped path, then the key and the signature.

#include "Private/Security/CodeSignature.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* emptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr const char* abcHash = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

struct Folder {
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "corvane-signature-format-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    void write(const fs::path& relative, const std::string& text) const {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative, std::ios::binary) << text;
    }
    fs::path root;
};

// Whether `row` is `before`, then `digits` lower-case hexadecimal digits, then `after`.
bool hexRow(const std::string& row, const std::string& before, std::size_t digits, const std::string& after = "") {
    return row.size() == before.size() + digits + after.size() && row.starts_with(before) && row.ends_with(after) &&
           std::all_of(row.begin() + before.size(), row.end() - after.size(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

void expectKeyAndSignature(const std::vector<std::string>& rows) {
    ASSERT_GE(rows.size(), 2u);
    EXPECT_TRUE(hexRow(rows[rows.size() - 2], "key ", 64)) << rows[rows.size() - 2];
    EXPECT_TRUE(hexRow(rows.back(), "signature ", 128)) << rows.back();
}

TEST(CodeSignatureFormat, ABundlesListNamesEachFileAndLinkUnderItsHeader) {
    Folder f;
    const fs::path bundle = f.root / "Tile.docktileplugin";
    f.write("Tile.docktileplugin/Contents/MacOS/Tile", "abc");
    f.write("Tile.docktileplugin/Contents/Resources/Big Icon.png", "");
    fs::create_symlink("Big Icon.png", bundle / "Contents/Resources/Icon.png");
    ASSERT_FALSE(sec::CodeSignature::sign(bundle.string()));

    std::ifstream in(bundle / "Contents/_CodeSignature/CodeResources", std::ios::binary);
    ASSERT_TRUE(in);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const auto rows = lines(text);
    ASSERT_EQ(rows.size(), 6u) << text;
    EXPECT_EQ(rows[0], "CodeResources 1");
    EXPECT_EQ(rows[1], std::string("file ") + abcHash + " Contents/MacOS/Tile");
    EXPECT_EQ(rows[2], std::string("file ") + emptyHash + " Contents/Resources/Big%20Icon.png");
    // A link is sealed by its target's text, "Big Icon.png", whatever it points at.
    EXPECT_TRUE(hexRow(rows[3], "link ", 64, " Contents/Resources/Icon.png")) << rows[3];
    expectKeyAndSignature(rows);
    EXPECT_EQ(sec::CodeSignature::verify(bundle.string()).verdict, sec::CodeSignature::Verdict::valid);
}

TEST(CodeSignatureFormat, ASingleFilesAttributeHoldsTheSameListForItself) {
    Folder f;
    f.write("Corvane", "abc");
    const fs::path file = f.root / "Corvane";
    ASSERT_FALSE(sec::CodeSignature::sign(file.string()));
    std::string text(4096, '\0');
    const ssize_t n = ::getxattr(file.c_str(), "user.com.apple.cs.CodeSignature", text.data(), text.size());
    ASSERT_GT(n, 0);
    text.resize(std::size_t(n));
    const auto rows = lines(text);
    ASSERT_EQ(rows.size(), 4u) << text;
    EXPECT_EQ(rows[0], "CodeResources 1");
    EXPECT_EQ(rows[1], std::string("file ") + abcHash + " .");
    expectKeyAndSignature(rows);
}

// A sealed file over a gibibyte is refused before it is hashed (a sparse one of many would
// take seconds on end) and one of a gibibyte is sealed; a signature list over 16 MiB is taken
// for no list at all, while one of exactly 16 MiB is read and judged.
TEST(CodeSignatureFormat, SizeLimitsOfSealedFilesAndOfTheList) {
    Folder f;
    const fs::path bundle = f.root / "Big.docktileplugin";
    f.write("Big.docktileplugin/Contents/MacOS/Big", "abc");
    const fs::path huge = bundle / "Contents/Resources/huge";
    f.write("Big.docktileplugin/Contents/Resources/huge", "");
    fs::resize_file(huge, (std::uintmax_t{1} << 30) + 1);
    EXPECT_EQ(sec::CodeSignature::sign(bundle.string()), "cannot read " + huge.string() + ": File too large");
    // A gibibyte itself is sealed (hashing its zeros takes a second or two).
    fs::resize_file(huge, std::uintmax_t{1} << 30);
    EXPECT_EQ(sec::CodeSignature::sign(bundle.string()), std::nullopt);
    fs::remove(huge);
    ASSERT_FALSE(sec::CodeSignature::sign(bundle.string()));

    const fs::path list = bundle / sec::CodeSignature::resourcesPath;
    for (const std::uintmax_t size : {std::uintmax_t{16} << 20, (std::uintmax_t{16} << 20) + 1}) {
        SCOPED_TRACE(size);
        fs::resize_file(list, size);
        const auto result = sec::CodeSignature::verify(bundle.string());
        if (size > (std::uintmax_t{16} << 20)) {
            EXPECT_EQ(result.verdict, sec::CodeSignature::Verdict::unsigned_);
            EXPECT_EQ(result.detail, "no Contents/_CodeSignature/CodeResources");
        } else {
            EXPECT_EQ(result.verdict, sec::CodeSignature::Verdict::badSignature);
            EXPECT_EQ(result.detail, "the signature cannot be read");
        }
    }
}

// A process without standard input (a daemon's case) gets descriptor 0 for the next file it
// opens: that is an open file like any other.
TEST(CodeSignatureFormat, AFileOpenedAsDescriptorZeroIsSignedAndChecked) {
    Folder f;
    f.write("Corvane", "abc");
    const std::string file = (f.root / "Corvane").string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(0);
        const bool ok = !sec::CodeSignature::sign(file) &&
                        sec::CodeSignature::verify(file).verdict == sec::CodeSignature::Verdict::valid;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
