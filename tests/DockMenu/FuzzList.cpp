// libFuzzer over the Dock menu's list reader, through a real file as the Dock reads it: any bytes
// give a list or none, never a crash, and a list read writes back to a file that reads as the
// same list again.

#include "DockMenu/DockMenuList.h"

#include "support/FuzzFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

const std::string& folder()
{
    static const test::FuzzFolder made("dockmenu");
    return made.path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input = folder() + "/DockMenu.plist", output = folder() + "/written/DockMenu.plist";
    std::ofstream(input, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const auto list = corvane::DockMenuList::read(ns::URL::fileURL(input));
    if (!list)
        return 0;
    if (!list->write(ns::URL::fileURL(output)))
        std::abort();
    const auto again = corvane::DockMenuList::read(ns::URL::fileURL(output));
    if (!again || again->rows != list->rows)
        std::abort();
    return 0;
}
