// libFuzzer over the property-list reader and writers: any bytes give a value or nothing,
// never a crash; whatever is read writes back as binary, and writing what that reads gives
// the same bytes again (in XML too, when XML can hold the value).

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
        auto written = ns::plist::write(*value, format);
        if (!written) {
            if (format == ns::plist::Format::binary)
                std::abort();  // every value read has a binary form
            continue;
        }
        auto back = ns::plist::read(*written);
        if (!back || ns::plist::write(*back, format) != written)
            std::abort();
    }
    return 0;
}
