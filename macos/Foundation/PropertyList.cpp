// Property-list bytes: the first bytes tell binary from XML.

#include "PropertyListFormats.h"

#include <cstring>

namespace ns::plist {

std::optional<Value> read(const Data& bytes)
{
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), "bplist", 6) == 0)
        return detail::readBinary(bytes);
    // XML: skip a byte-order mark and white space, and insist on markup before handing over.
    std::size_t i = 0;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        i = 3;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    if (i == bytes.size() || bytes[i] != '<')
        return std::nullopt;
    return detail::readXML(bytes);
}

std::optional<Data> write(const Value& value, Format format)
{
    return format == Format::binary ? detail::writeBinary(value) : detail::writeXML(value);
}

} // namespace ns::plist
