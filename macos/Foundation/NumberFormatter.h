#pragma once
// Whole numbers as text in the fixed en_US locale of this system: "1,234" with grouping,
// "1234" without. Badge counts and the sidebar's counts use it.

#include <cstdint>
#include <string>

namespace ns {

class NumberFormatter final {
public:
    enum class Style { none, decimal };

    // The platform's defaults: `none` has no grouping, `decimal` groups by thousands.
    void setNumberStyle(Style style)
    {
        style_ = style;
        usesGroupingSeparator_ = style == Style::decimal;
    }
    Style numberStyle() const { return style_; }
    void setUsesGroupingSeparator(bool uses) { usesGroupingSeparator_ = uses; }
    bool usesGroupingSeparator() const { return usesGroupingSeparator_; }

    std::string string(std::int64_t number) const;
    // Rounded half away from zero to a whole number first.
    std::string string(double number) const;

private:
    Style style_ = Style::none;
    bool usesGroupingSeparator_ = false;
};

} // namespace ns
