#pragma once
// A range of UTF-16 code units in a string (CFRange as CoreText uses it). A length of 0 given
// to a call that takes a range means "to the end of the string".

namespace ct {

struct Range {
    long location = 0;
    long length = 0;

    constexpr long end() const { return location + length; }
    constexpr bool contains(long index) const { return index >= location && index < end(); }
    friend constexpr bool operator==(const Range&, const Range&) = default;
};

} // namespace ct
