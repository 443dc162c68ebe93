// libFuzzer over the Dock-icon choice reader, through a real file as the Dock reads it: any
// bytes give a choice (the default on any problem), never a crash, and the choice writes back
// to a file that reads as the same choice.

#include "TileIcon/TileIconChoice.h"

#include "support/FuzzFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

const std::string& folder()
{
    static const test::FuzzFolder made("dockicon");
    return made.path();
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
