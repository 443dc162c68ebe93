// libFuzzer over the Dock-icon choice reader, through a real file as the Dock reads it: any
// bytes give a choice (the default on any problem), never a crash, and the choice writes back
// to a file that reads as the same choice.

#include "TileIcon/TileIconChoice.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// One folder for the whole run, on memory where there is one, removed when the run ends.
struct Folder {
    std::string path = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/fuzz-dockicon-XXXXXX");
    Folder()
    {
        if (!::mkdtemp(path.data()))
            std::abort();
    }
    ~Folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::string& folder()
{
    static const Folder made;
    return made.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input = folder() + "/DockIcon.plist", output = folder() + "/written/DockIcon.plist";
    std::ofstream(input, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const auto choice = corvane::TileIconChoice::read(ns::URL::fileURL(input));
    if (!choice.write(ns::URL::fileURL(output)))
        std::abort();
    if (corvane::TileIconChoice::read(ns::URL::fileURL(output)) != choice)
        std::abort();
    return 0;
}
