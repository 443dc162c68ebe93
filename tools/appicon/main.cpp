// Draws the product's pictures as ICNS files at build time:
//   corvane_appicon product FILE       the application icon, light with its dark set
//   corvane_appicon traditional FILE   the traditional Dock-tile picture
//   corvane_appicon demo NAME FILE     a demo application's icon (see IconArt.h)
//   corvane_appicon portrait FILE      the About pane's credit picture, as a 128-pixel PNG
//   corvane_appicon demo-home FOLDER   every demo application as FOLDER/<name>.app, with its
//                                      Info.plist (identifier gg.velk.demo.<name>) and icon

#include "IconArt.h"
#include "Icns.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

using namespace corvane::appicon;

namespace {

// Returns the status for a wrong command line, 2, so callers can pass it straight on; failed
// drawing or writing gives 1.
int usage()
{
    std::fprintf(stderr, "usage: corvane_appicon product|traditional|portrait FILE | demo NAME FILE | demo-home FOLDER\n");
    return 2;
}

// Writes the bytes to a file beside the target and then renames it over the target, so path itself
// is not open while the bytes are being written.
bool writeAtomically(const std::string& path, const ns::Data& bytes)
{
    // In the same folder, because a rename cannot cross file systems.
    const std::string temporary = path + ".part";
    {
        // The inner scope closes the stream, which flushes its buffer, before the rename below.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

// The name goes in as it is, so one with an ampersand or an angle bracket would break the XML;
// those in demoNames() have letters and spaces only. The icon entry must match the file demoHome()
// puts in Resources, there with .icns added.
std::string infoPlist(const std::string& name)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>CFBundleIdentifier</key>\n\t<string>gg.velk.demo." + name + "</string>\n"
           "\t<key>CFBundleName</key>\n\t<string>" + name + "</string>\n"
           "\t<key>CFBundleIconFile</key>\n\t<string>" + name + "</string>\n"
           "</dict>\n</plist>\n";
}

// Stops at the first application that fails and leaves those already made in place.
int demoHome(const std::filesystem::path& folder)
{
    for (const auto& name : demoNames()) {
        const auto contents = folder / (name + ".app") / "Contents";
        std::error_code error;
        std::filesystem::create_directories(contents / "Resources", error);
        const auto icns = makeIcns([&name](int pixels) { return drawDemo(name, pixels); });
        const std::string plist = infoPlist(name);
        // The order of the tests counts: nothing is written when the folders or the icon failed,
        // and the icon is written after the plist.
        if (error || !icns || !writeAtomically((contents / "Info.plist").string(), ns::Data(plist.begin(), plist.end())) ||
            !writeAtomically((contents / "Resources" / (name + ".icns")).string(), *icns)) {
            std::fprintf(stderr, "corvane_appicon: could not make %s.app in %s\n", name.c_str(), folder.c_str());
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string kind = argv[1];
    // Handled apart, as it writes many files into a folder, while the other kinds fill file and
    // path for the shared ending below.
    if (kind == "demo-home")
        return argc == 3 ? demoHome(argv[2]) : usage();
    // Stays empty when drawing or encoding fails, which is reported once, after the branches.
    std::optional<ns::Data> file;
    std::string path;
    if (kind == "product" && argc == 3) {
        path = argv[2];
        file = makeIcns([](int pixels) { return draw(Art::product, pixels); },
                        [](int pixels) { return draw(Art::productDark, pixels); });
    } else if (kind == "traditional" && argc == 3) {
        path = argv[2];
        file = makeIcns([](int pixels) { return draw(Art::traditional, pixels); });
    } else if (kind == "portrait" && argc == 3) {
        path = argv[2];
        if (const auto picture = drawPortrait(128))
            file = encodePNG(*picture);
    } else if (kind == "demo" && argc == 4) {
        const std::string name = argv[2];
        path = argv[3];
        // A trial at 16 pixels, a size drawDemo() accepts, tells an unknown name (status 2) from a
        // later drawing failure (status 1).
        if (!drawDemo(name, 16)) {
            std::fprintf(stderr, "corvane_appicon: no demo application named \"%s\"\n", name.c_str());
            return 2;
        }
        file = makeIcns([name](int pixels) { return drawDemo(name, pixels); });
    } else {
        return usage();
    }
    if (!file) {
        std::fprintf(stderr, "corvane_appicon: could not draw %s\n", kind.c_str());
        return 1;
    }
    const auto folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    // A bare file name such as icon.icns has an empty parent, and there is no folder to make. The
    // error is not looked at, because a missing folder makes the write below fail and that is
    // reported.
    if (!folder.empty())
        std::filesystem::create_directories(folder, error);
    if (!writeAtomically(path, *file)) {
        std::fprintf(stderr, "corvane_appicon: could not write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
