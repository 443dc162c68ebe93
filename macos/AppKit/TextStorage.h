#pragma once
// The text of a text system (NSTextStorage): an attributed string that tells its layout
// managers when it changes, so they lay out again. Main thread only.

#include "CoreText/AttributedString.h"
#include "ObjC/Object.h"

#include <memory>
#include <string>
#include <vector>

namespace ns {

class LayoutManager;

class TextStorage final : public objc::Object {
public:
    static std::shared_ptr<TextStorage> make(ct::AttributedString s = {}) { return std::make_shared<TextStorage>(std::move(s)); }
    explicit TextStorage(ct::AttributedString s);

    const ct::AttributedString& attributedString() const { return text_; }
    const std::string& string() const { return text_.string(); }
    long length() const { return text_.length(); }
    void setAttributedString(ct::AttributedString s);
    // Replaces a UTF-16 range (clamped) with text in the attributes of the range's first
    // character (the preceding one when inserting), as typing does.
    void replaceCharacters(ct::Range range, const std::string& utf8);
    void replaceCharacters(ct::Range range, const ct::AttributedString& s);
    void setAttributes(ct::Range range, const ct::Attributes& a);
    // Bumped on every change.
    std::uint64_t changeCount() const { return changes_; }

    void addLayoutManager(const std::shared_ptr<LayoutManager>& lm);
    void removeLayoutManager(const std::shared_ptr<LayoutManager>& lm);
    std::vector<std::shared_ptr<LayoutManager>> layoutManagers() const;

private:
    void changed();

    ct::AttributedString text_;
    std::uint64_t changes_ = 0;
    std::vector<std::weak_ptr<LayoutManager>> managers_;
};

} // namespace ns
