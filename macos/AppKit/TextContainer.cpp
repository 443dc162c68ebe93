#include "AppKit/TextContainer.h"

#include "AppKit/LayoutManager.h"
#include "AppKitClasses.h"

#include <algorithm>

namespace ns {

TextContainer::TextContainer(cg::Size size) : objc::Object(appkitClass("NSTextContainer")), size_(size) {}

void TextContainer::setSize(cg::Size s) {
    const cg::Size size{std::max<cg::Float>(s.width, 0), std::max<cg::Float>(s.height, 0)};
    // The same size lays out the same: a text view moved or given its own size again keeps
    // its layout.
    if (size == size_) return;
    size_ = size;
    invalidate();
}

void TextContainer::setLineFragmentPadding(cg::Float p) {
    padding_ = std::max<cg::Float>(p, 0);
    invalidate();
}

void TextContainer::setMaximumNumberOfLines(std::size_t n) {
    maxLines_ = n;
    invalidate();
}

void TextContainer::setLineBreakMode(ct::LineBreakMode m) {
    breakMode_ = m;
    invalidate();
}

void TextContainer::invalidate() {
    if (auto lm = layoutManager_.lock()) lm->invalidateLayout();
}

} // namespace ns
