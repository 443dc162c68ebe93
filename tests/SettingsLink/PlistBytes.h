#pragma once
// Sends a dictionary through real property-list bytes, as the distributed notification centre
// and the plist files do, and hands back what a reader of those bytes sees.

#include <optional>

#include "Foundation/Value.h"

namespace corvane::test {

inline std::optional<ns::Value::Dictionary> throughPlist(const ns::Value::Dictionary& d, ns::plist::Format format)
{
    const auto bytes = ns::plist::write(ns::Value(d), format);
    if (!bytes)
        return std::nullopt;
    const auto read = ns::plist::read(*bytes);
    if (!read || !read->dictionaryValue())
        return std::nullopt;
    return *read->dictionaryValue();
}

inline constexpr ns::plist::Format bothFormats[] = {ns::plist::Format::binary, ns::plist::Format::xml};

inline const char* formatName(ns::plist::Format f)
{
    return f == ns::plist::Format::binary ? "binary" : "xml";
}

} // namespace corvane::test
