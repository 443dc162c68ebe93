#pragma once
// The region text is laid out in (NSTextContainer): a size (the greatest finite float means
// unbounded), the padding at both ends of every line fragment, and the line limit with the
// break mode that applies to the last line.

#include "CoreGraphics/Size.h"
#include "CoreText/Attributes.h"
#include "ObjC/Object.h"

#include <limits>
#include <memory>

namespace ns {

class LayoutManager;
class TextView;

class TextContainer final : public objc::Object {
public:
    static constexpr cg::Float unbounded = std::numeric_limits<cg::Float>::max();
    static std::shared_ptr<TextContainer> make(cg::Size size = {unbounded, unbounded}) {
        return std::make_shared<TextContainer>(size);
    }
    explicit TextContainer(cg::Size size);

    cg::Size size() const { return size_; }
    void setSize(cg::Size s);
    // 5 points on the platform; labels and the settings' text views use 2.
    cg::Float lineFragmentPadding() const { return padding_; }
    void setLineFragmentPadding(cg::Float p);
    // 0: no limit.
    std::size_t maximumNumberOfLines() const { return maxLines_; }
    void setMaximumNumberOfLines(std::size_t n);
    ct::LineBreakMode lineBreakMode() const { return breakMode_; }
    void setLineBreakMode(ct::LineBreakMode m);
    bool widthTracksTextView = true;
    bool heightTracksTextView = false;

    std::shared_ptr<LayoutManager> layoutManager() const { return layoutManager_.lock(); }
    std::shared_ptr<TextView> textView() const { return textView_.lock(); }

private:
    void invalidate();

    cg::Size size_;
    cg::Float padding_ = 5;
    std::size_t maxLines_ = 0;
    ct::LineBreakMode breakMode_ = ct::LineBreakMode::byWordWrapping;
    std::weak_ptr<LayoutManager> layoutManager_;
    std::weak_ptr<TextView> textView_;
    friend class LayoutManager;
    friend class TextView;
};

} // namespace ns
