#pragma once
// A string with attribute runs (NSAttributedString / CFAttributedString as a value). Text is
// UTF-8 as everywhere in the system; ranges and indices are UTF-16 code units, as on the
// platform. Runs always cover the whole string without gaps; equal neighbours merge.

#include "CoreText/Attributes.h"
#include "CoreText/Range.h"

#include <string>
#include <vector>

namespace ct {

class AttributedString {
public:
    struct AttributeRun {
        Range range;
        Attributes attributes;
    };

    AttributedString() = default;
    explicit AttributedString(std::string utf8, Attributes attributes = {});

    const std::string& string() const { return utf8_; }
    const std::u16string& utf16() const { return utf16_; }
    long length() const { return long(utf16_.size()); }
    const std::vector<AttributeRun>& runs() const { return runs_; }

    // The attributes at a UTF-16 index (the last run's for the end), and the run's range.
    const Attributes& attributes(long index, Range* effectiveRange = nullptr) const;
    // Replaces the attributes over the range (clamped to the string).
    void setAttributes(Range range, const Attributes& attributes);
    void setFont(Range range, std::shared_ptr<const Font> font);
    void setForegroundColor(Range range, std::shared_ptr<const cg::Color> color);
    void setKern(Range range, double kern);
    void setParagraphStyle(Range range, const ParagraphStyle& style);
    void append(const AttributedString& other);
    // The part in the range (clamped), with its attributes.
    AttributedString substring(Range range) const;

private:
    template <class F> void modify(Range range, F change);
    void merge();

    std::string utf8_;
    std::u16string utf16_;
    std::vector<AttributeRun> runs_;
    Attributes empty_;
};

} // namespace ct
