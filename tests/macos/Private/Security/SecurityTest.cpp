// Code signatures of bundles and single files, checked through the functions the tile host
// looks up by name in the library it opens by its platform path; and the keychain switch.

#include "Private/Resolver/Resolver.h"
#include "Private/Security/CodeSignature.h"
#include "Private/Security/Security.h"
#include "support/HostileFiles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <sys/xattr.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Passed as the flags of the validity check both in `status()` and in the direct call with a
// pointer that is no code object, so the tests judge under one setting.
constexpr std::uint32_t strict = 0x20000000;

// Looks the functions up by name at run time, as a host does, while `decltype` takes their types
// from the header, so a changed declaration there changes these pointers too. They are called
// after the constructor's local `lib` is gone, which means they count on the library staying
// loaded.
struct Functions {
    Functions() {
        auto lib = priv::open("/System/Library/Frameworks/Security.framework/Security");
        create = lib.function<decltype(&SecStaticCodeCreateWithPath)>("SecStaticCodeCreateWithPath");
        check = lib.function<decltype(&SecStaticCodeCheckValidity)>("SecStaticCodeCheckValidity");
        release = lib.function<decltype(&CFRelease)>("CFRelease");
    }
    // The status a host would see for the code at `path`.
    OSStatus status(const fs::path& path, const void* requirement = nullptr) const {
        // Two steps can supply the answer. If creating the code object fails, that status is
        // returned and nothing is released; otherwise the result of the check is kept in `s` so
        // that the object can be released before returning.
        SecStaticCodeRef code = nullptr;
        if (const OSStatus s = create(path.c_str(), 0, &code); s != 0) return s;
        const OSStatus s = check(code, strict, requirement);
        release(code);
        return s;
    }
    decltype(&SecStaticCodeCreateWithPath) create = nullptr;
    decltype(&SecStaticCodeCheckValidity) check = nullptr;
    decltype(&CFRelease) release = nullptr;
};

// Missing parent folders are made first. The stream is a temporary that closes at the end of the
// statement, so the bytes are written out before the next sign, check or read of the same path.
void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// A file that cannot be opened reads as an empty string, not as an error, so callers that index
// into the text need the file to exist.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One throwaway folder per object, removed with its contents at the end of the scope. A copy would
// remove the same folder a second time, so helpers take it by reference.
struct Scratch {
    Scratch() {
        // `mkdtemp` overwrites the six X characters in place, so it needs this writable string and
        // not a literal.
        std::string pattern = (fs::temp_directory_path() / "corvane-security-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
    }
    ~Scratch() {
        // The overload with an error code keeps a failed clean-up from throwing out of the
        // destructor.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // A plug-in-shaped bundle with a nested folder, a name with a blank and a symbolic link.
    fs::path bundle(const std::string& name = "Tile.docktileplugin") {
        const fs::path b = root / name;
        writeFile(b / "Contents" / "Info.plist", "<plist/>");
        // The literal is split because a hexadecimal escape takes in as many hex digits as follow:
        // written in one piece, the E of ELF would be read as part of the escape.
        writeFile(b / "Contents" / "MacOS" / "Tile", "\x7f" "ELF code");
        writeFile(b / "Contents" / "Resources" / "Big Icon.png", "png");
        // The link's text is relative to its own folder, so it points at the icon beside it
        // wherever the scratch folder lies.
        fs::create_symlink("Big Icon.png", b / "Contents" / "Resources" / "Icon.png");
        return b;
    }
    fs::path root;
};

} // namespace

// Signs a fresh bundle per case, changes one thing and compares the status. A case's change
// therefore cannot leak into the next one, and the untouched case shows that the signing itself is
// good.
TEST(CodeSignatures, ASignedBundleIsValidAndEveryTamperingBreaksIt) {
    Functions f;
    ASSERT_TRUE(f.create && f.check && f.release);
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> tamper;
        OSStatus want;
    };
    const auto resources = [](const fs::path& b) { return b / sec::CodeSignature::resourcesPath; };
    // The wanted status tells where the damage lies: content that no longer matches an intact list
    // gives errSecCSBadResource, a list that was altered or is no list gives
    // errSecCSSignatureFailed, and a missing list gives errSecCSUnsigned.
    const std::vector<Case> cases = {
        {"untouched", [](const fs::path&) {}, errSecSuccess},
        {"changed file", [](const fs::path& b) { writeFile(b / "Contents" / "MacOS" / "Tile", "other code"); }, errSecCSBadResource},
        {"added file", [](const fs::path& b) { writeFile(b / "Contents" / "Resources" / "new", ""); }, errSecCSBadResource},
        {"removed file", [](const fs::path& b) { fs::remove(b / "Contents" / "Info.plist"); }, errSecCSBadResource},
        {"link retargeted",
         [](const fs::path& b) {
             // `remove` takes away the link itself, not the icon it points at, and has to come
             // first since `create_symlink` fails on a name in use. The new target exists, so it
             // is the changed link text that breaks the seal, not a dangling link.
             fs::remove(b / "Contents" / "Resources" / "Icon.png");
             fs::create_symlink("../Info.plist", b / "Contents" / "Resources" / "Icon.png");
         },
         errSecCSBadResource},
        {"list edited",
         [&](const fs::path& b) {
             std::string text = readFile(resources(b));
             const std::size_t file = text.find("file ");
             ASSERT_NE(file, std::string::npos);
             // "file " is five characters long, so `file + 5` is the first digit of the first
             // file's hash. Swapping it for 0 or 1 keeps it a hex digit: the row still has its
             // proper form, but the signature no longer covers this text.
             const std::size_t digit = file + 5;
             text[digit] = text[digit] == '0' ? '1' : '0';
             writeFile(resources(b), text);
         },
         errSecCSSignatureFailed},
        {"signature garbled",
         [&](const fs::path& b) {
             std::string text = readFile(resources(b));
             // Counting back two characters lands among the signature's digits whether or not a
             // line break ends the text. The replacement is a or b, so it differs from the old
             // digit and is still hexadecimal.
             text[text.size() - 2] = text[text.size() - 2] == 'a' ? 'b' : 'a';
             writeFile(resources(b), text);
         },
         errSecCSSignatureFailed},
        {"signature removed", [&](const fs::path& b) { fs::remove(resources(b)); }, errSecCSUnsigned},
        {"not a signature", [&](const fs::path& b) { writeFile(resources(b), "hello\n"); }, errSecCSSignatureFailed},
    };
    for (const auto& c : cases) {
        Scratch s;
        const fs::path b = s.bundle();
        // `sign` answers with an error text or nothing, so a false result means success. It must
        // run before `tamper`, or the change would be sealed in.
        ASSERT_FALSE(sec::CodeSignature::sign(b.string())) << c.name;
        c.tamper(b);
        EXPECT_EQ(f.status(b), c.want) << c.name;
        // The bundle's main program stands for the whole bundle.
        if (fs::exists(b / "Contents" / "MacOS" / "Tile")) {
            // This holds even when the change is elsewhere: with Info.plist removed, asking about
            // the untouched program still gives errSecCSBadResource.
            EXPECT_EQ(f.status(b / "Contents" / "MacOS" / "Tile"), c.want) << c.name;
        }
    }
}

TEST(CodeSignatures, ASingleFileCarriesItsSignatureInAnAttribute) {
    Functions f;
    Scratch s;
    const fs::path exe = s.root / "Corvane";
    writeFile(exe, "program");
    EXPECT_EQ(f.status(exe), errSecCSUnsigned);
    ASSERT_FALSE(sec::CodeSignature::sign(exe.string()));
    char buf[8];
    // With a size of 0, `getxattr` only reports how long the attribute is and leaves `buf`
    // unwritten; a positive length shows the signature is there.
    EXPECT_GT(::getxattr(exe.c_str(), "user.com.apple.cs.CodeSignature", buf, 0), 0);
    EXPECT_EQ(f.status(exe), errSecSuccess);
    // Truncating and rewriting keeps the same file and with it the attribute. The old signature is
    // therefore still found but no longer fits the content, which gives a bad resource and not an
    // unsigned file.
    writeFile(exe, "changed program");
    EXPECT_EQ(f.status(exe), errSecCSBadResource);
    // A program outside any signed bundle is judged on its own.
    const fs::path loose = s.root / "Fake" / "Contents" / "MacOS" / "Fake";
    // The folders are laid out like a bundle's but hold no signature list, so the file is judged
    // by its own attribute, which it lacks.
    writeFile(loose, "x");
    EXPECT_EQ(f.status(loose), errSecCSUnsigned);
}

// The tile host checks signatures before it loads a plug-in: a FIFO, a folder, a link to
// /dev/zero or a sparse file of gigabytes where the signature list, a sealed file or a signed
// program belongs is judged broken at once, never waited on or read to its end.
TEST(CodeSignatures, WhatIsNoSmallRegularFileIsJudgedAtOnce) {
    // `prepare` signs something valid, stores the path to be checked in `code` and returns the
    // path to be replaced. The two differ for a bundle and are the same for a single program.
    struct Place {
        const char* name;
        // Where the thing goes in a freshly signed scratch folder, and the code then checked.
        std::function<fs::path(Scratch&, fs::path& code)> prepare;
    };
    const std::vector<Place> places = {
        {"the signature list",
         [](Scratch& s, fs::path& code) {
             code = s.bundle();
             // EXPECT is used because gtest's ASSERT macros return without a value and so cannot
             // stand in a function that returns a path.
             EXPECT_FALSE(sec::CodeSignature::sign(code.string()));
             return code / sec::CodeSignature::resourcesPath;
         }},
        {"a sealed file",
         [](Scratch& s, fs::path& code) {
             code = s.bundle();
             EXPECT_FALSE(sec::CodeSignature::sign(code.string()));
             return code / "Contents" / "Resources" / "Big Icon.png";
         }},
        {"a signed program",
         [](Scratch& s, fs::path& code) {
             code = s.root / "program";
             writeFile(code, "program");
             EXPECT_FALSE(sec::CodeSignature::sign(code.string()));
             return code;
         }},
    };
    for (const auto& place : places) {
        for (const auto& hostile : corvane::test::hostileFiles()) {
            SCOPED_TRACE(std::string(place.name) + ": " + hostile.name);
            Scratch s;
            fs::path code;
            const fs::path target = place.prepare(s, code);
            // The real file has to go first, so that the hostile thing can be made under the very
            // same name.
            fs::remove(target);
            ASSERT_TRUE(hostile.make(target.string()));
            // The callback answers whether the code was judged valid, so its false, exit code 0,
            // is the wanted outcome. The exact verdict is left open, and `finished` separates a
            // check that hangs from one that answers wrongly.
            const auto run = corvane::test::runBounded(
                [&] { return sec::CodeSignature::verify(code.string()).verdict == sec::CodeSignature::Verdict::valid; },
                2);
            EXPECT_TRUE(run.finished);
            EXPECT_EQ(run.exitCode, 0) << "judged valid";
        }
    }
}

TEST(CodeSignatures, RefusesWhatItCannotJudge) {
    Functions f;
    Scratch s;
    const fs::path b = s.bundle();
    ASSERT_FALSE(sec::CodeSignature::sign(b.string()));
    SecStaticCodeRef code = nullptr;
    EXPECT_EQ(f.create((s.root / "absent").c_str(), 0, &code), errSecCSStaticCodeNotFound);
    EXPECT_EQ(code, nullptr);
    EXPECT_EQ(f.create(nullptr, 0, &code), errSecParam);
    // Requirements are not modelled, so one is never taken as met.
    int requirement = 0;
    // The bundle is properly signed at this point, so the refusal can only come from the
    // requirement that was passed.
    EXPECT_EQ(f.status(b, &requirement), errSecParam);
    int notACode = 0;
    // A pointer to something other than a code object has to be recognised and refused as a bad
    // parameter.
    EXPECT_EQ(f.check(&notACode, strict, nullptr), errSecParam);
}

TEST(CodeSignatures, TheSigningToolSignsAndTellsWhatIsBroken) {
    Scratch s;
    const fs::path b = s.bundle();
    const std::string tool = CORVANE_BINARY_DIR "/bin/corvane_codesign";
    // Yields the tool's exit code, or -1 if the shell did not end normally. The arguments reach
    // the shell unquoted, so the paths used here must not contain blanks.
    const auto run = [&](const std::string& args) {
        const int st = std::system((tool + " " + args + " >/dev/null 2>&1").c_str());
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    };
    // The same command is run before signing, after it and after a file was added, so the order of
    // these lines matters. Exit code 1 stands for unsigned or broken code and for a failed
    // signing, 64 for a command the tool does not know.
    EXPECT_EQ(run("verify " + b.string()), 1);
    EXPECT_EQ(run("sign " + b.string()), 0);
    EXPECT_EQ(run("verify " + b.string()), 0);
    writeFile(b / "Contents" / "extra", "x");
    EXPECT_EQ(run("verify " + b.string()), 1);
    EXPECT_EQ(run("sign " + (s.root / "absent").string()), 1);
    EXPECT_EQ(run("frobnicate " + b.string()), 64);
}

TEST(Keychain, UserInteractionCanBeSwitchedOff) {
    auto lib = priv::open("/System/Library/Frameworks/Security.framework/Security");
    auto set = lib.function<decltype(&SecKeychainSetUserInteractionAllowed)>("SecKeychainSetUserInteractionAllowed");
    auto get = lib.function<decltype(&SecKeychainGetUserInteractionAllowed)>("SecKeychainGetUserInteractionAllowed");
    ASSERT_TRUE(set && get);
    // 7 is neither of the two answers, so the checks below prove that the function wrote to
    // `state`.
    unsigned char state = 7;
    EXPECT_EQ(get(&state), errSecSuccess);
    // The switch starts out on. A test that turned it off earlier in the same process would make
    // this line fail.
    EXPECT_EQ(state, 1);
    EXPECT_EQ(set(0), errSecSuccess);
    EXPECT_EQ(get(&state), errSecSuccess);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(get(nullptr), errSecParam);
}
