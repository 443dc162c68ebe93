/*
 * Opens small bundle trees, built on disk in a temporary folder, and checks what the bundle type
 * reports about them. makeBundle writes the property list and two resource files; a test then
 * passes the root to Bundle::make and asks the result for its identifier, resource URLs, symbols
 * or principal class. The executable folder starts empty, so a test that needs code first copies
 * in a prebuilt plug-in or program. The class registry and the main bundle are shared by the whole
 * process, so the tests that change them undo it before they end.
 */
#include "Foundation/Bundle.h"

#include "ObjC/Runtime.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program. Passing it to posix_spawn gives the child the same
// environment as the test.
extern char** environ;

using ns::Bundle;
using ns::URL;
using ns::Value;

namespace {

// Name.app/Contents/{Info.plist, MacOS/<executable>, Resources/...} in a temporary folder.
std::string makeBundle(const corvane::test::TempDir& dir, const std::string& name, const Value::Dictionary& info)
{
    const std::string root = dir.file(name);
    std::filesystem::create_directories(root + "/Contents/MacOS");
    // Creates Resources on the way, which the text file written there below relies on.
    std::filesystem::create_directories(root + "/Contents/Resources/Symbols");
    ns::plist::writeFile(Value(info), root + "/Contents/Info.plist", ns::plist::Format::xml);
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before any test reads it.
    std::ofstream(root + "/Contents/Resources/Acknowledgments.txt") << "thanks";
    std::ofstream(root + "/Contents/Resources/Symbols/star.svg") << "<svg/>";
    return root;
}

} // namespace

TEST(Bundle, ReadsIdentifierInfoAndResources)
{
    corvane::test::TempDir dir;
    const std::string root = makeBundle(dir, "Corvane Settings.app",
                                        {{"CFBundleIdentifier", Value("gg.velk.corvane.settings")},
                                         {"CFBundleShortVersionString", Value("1.2")},
                                         {"CFBundleVersion", Value("120")},
                                         {"CFBundleName", Value("Corvane Settings")}});
    auto b = Bundle::make(URL::fileURL(root));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->bundleIdentifier(), "gg.velk.corvane.settings");
    EXPECT_EQ(b->bundleURL(), URL::fileURL(root, true));
    EXPECT_EQ(b->bundleURL().pathExtension(), "app");
    EXPECT_EQ(b->infoDictionary().at("CFBundleVersion"), Value("120"));
    EXPECT_EQ(b->objectForInfoDictionaryKey("CFBundleName"), Value("Corvane Settings"));
    EXPECT_FALSE(b->objectForInfoDictionaryKey("Missing"));

    auto ack = b->url("Acknowledgments", "txt");
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->path(), root + "/Contents/Resources/Acknowledgments.txt");
    EXPECT_EQ(b->url("star", "svg", "Symbols")->lastPathComponent(), "star.svg");
    // With an empty extension the name is taken as the whole file name.
    EXPECT_EQ(b->url("Acknowledgments.txt", "")->lastPathComponent(), "Acknowledgments.txt");
    EXPECT_FALSE(b->url("Missing", "txt"));
    // This path and the next would both land on Contents/Info.plist, which exists. An empty result
    // therefore shows that lookups may not climb out of Resources, not that the file is absent.
    EXPECT_FALSE(b->url("../Info", "plist"));
    EXPECT_FALSE(b->url("Info", "plist", ".."));
    // The bundle holds no string tables, so the fallback comes back, or the key itself when no
    // fallback is given.
    EXPECT_EQ(b->localizedString("Quit", "Quit Corvane"), "Quit Corvane");
    EXPECT_EQ(b->localizedString("Open"), "Open");
}

TEST(Bundle, MissingOrMalformedInfoGivesAnEmptyDictionary)
{
    corvane::test::TempDir dir;
    const std::string root = makeBundle(dir, "Broken.app", {});
    // Opening the stream truncates the valid list, leaving one that breaks off inside a key.
    std::ofstream(root + "/Contents/Info.plist") << "<plist><dict><key>x";
    auto b = Bundle::make(URL::fileURL(root));
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->infoDictionary().empty());
    EXPECT_FALSE(b->bundleIdentifier());
    EXPECT_FALSE(b->load());
    EXPECT_FALSE(Bundle::make(URL::fileURL(dir.file("Absent.app"))));
}

TEST(Bundle, LoadsItsExecutableAndFindsSymbols)
{
    corvane::test::TempDir dir;
    const std::string root = makeBundle(dir, "Clock.docktileplugin",
                                        {{"CFBundleIdentifier", Value("com.apple.clock.docktile")},
                                         {"CFBundleExecutable", Value("Clock")},
                                         {"NSPrincipalClass", Value("ClockDockTilePlugIn")}});
    auto b = Bundle::make(URL::fileURL(root));
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->load());  // the executable is not there yet
    EXPECT_FALSE(b->loadError().empty());
    // The copy must be named Clock, the value of CFBundleExecutable.
    std::filesystem::copy_file(FOUNDATION_TEST_PLUGIN_PATH, root + "/Contents/MacOS/Clock");
    ASSERT_TRUE(b->load()) << b->loadError();
    EXPECT_TRUE(b->isLoaded());
    // The symbol comes back as an untyped address, so the signature in the cast has to match the
    // plug-in's function.
    auto answer = reinterpret_cast<int (*)()>(b->symbol("corvane_test_plugin_answer"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer(), 42);
    EXPECT_FALSE(b->symbol("no_such_symbol"));
    EXPECT_EQ(b->principalClassName(), "ClockDockTilePlugIn");

    // The name comes from the property list, but the class itself needs an entry in the
    // Objective-C registry.
    EXPECT_FALSE(b->principalClass());  // not registered
    ASSERT_TRUE(objc::registerClass("ClockDockTilePlugIn", "NSObject"));
    auto cls = b->principalClass();
    ASSERT_TRUE(cls);
    EXPECT_EQ(cls, objc::lookUpClass("ClockDockTilePlugIn"));
    // The lookup that follows also shows that the bundle does not hold on to a class it found
    // earlier.
    objc::unregisterClass("ClockDockTilePlugIn");
    EXPECT_FALSE(b->principalClass());
    objc::unhideAll();
}

TEST(Bundle, MainBundleIsFoundFromTheExecutablesPlaceOrSetByTests)
{
    corvane::test::TempDir dir;
    const std::string root = makeBundle(dir, "Corvane.app", {{"CFBundleIdentifier", Value("gg.velk.corvane")}});
    const std::string exe = root + "/Contents/MacOS/Corvane";
    std::filesystem::copy_file(FOUNDATION_POSTER_PATH, exe);
    std::filesystem::permissions(exe, std::filesystem::perms::owner_all);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = dir.file("out.txt");
    // Descriptor 1 is the child's standard output, sent to a file that can be read once the child
    // has exited.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string arg0 = exe, arg1 = "--print-main-bundle";
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(out);
    std::string id, path;
    std::getline(in, id);
    std::getline(in, path);
    EXPECT_EQ(id, "gg.velk.corvane");
    // The child is expected to print the path with symbolic links resolved, so the expected side
    // is resolved too.
    EXPECT_EQ(path, std::filesystem::canonical(root).string());

    // This test program is no bundle: its main bundle is its folder, without an identifier.
    EXPECT_FALSE(Bundle::main()->bundleIdentifier());
    Bundle::setMain(Bundle::make(URL::fileURL(root)));
    EXPECT_EQ(Bundle::main()->bundleIdentifier(), "gg.velk.corvane");
    // Drops the override, so later tests in this process see the computed main bundle again.
    Bundle::setMain(nullptr);
    EXPECT_FALSE(Bundle::main()->bundleIdentifier());
}
