// libFuzzer over the property-list reader: any bytes give a value or nothing, never a crash,
// and whatever is read and can be written again reads back.

#include "Foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ns::Data bytes(data, data + size);
    auto value = ns::plist::read(bytes);
    if (!value)
        return 0;
    for (auto format : {ns::plist::Format::binary, ns::plist::Format::xml}) {
        if (auto again = ns::plist::write(*value, format); again && !ns::plist::read(*again))
            std::abort();
    }
    return 0;
}
