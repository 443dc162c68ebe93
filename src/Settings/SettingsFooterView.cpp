/*
 * Stacks a footer's optional link above its wrapped, centred text. height() tells the owner how
 * much room the pair needs at a width, and layout() then measures again and places the two from
 * opposite ends of whatever frame arrives. The 4 points between them are therefore not set in
 * layout(); they are what remains when the frame has the answered height.
 */
#include "Settings/SettingsFooterView.h"

#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/TextField.h"
#include "Settings/SettingsFooterLink.h"

#include <cmath>

namespace corvane {

std::shared_ptr<SettingsFooterView> SettingsFooterView::make(const SettingsFooter& footer) {
    auto view = std::make_shared<SettingsFooterView>(footer);
    // The link first, then the text.
    if (view->link_) view->addSubview(view->link_);
    view->addSubview(view->text_);
    return view;
}

SettingsFooterView::SettingsFooterView(const SettingsFooter& footer) : ns::View(cg::Rect{}) {
    text_ = ns::TextField::wrappingLabel(footer.text);
    text_->setFont(ns::Font::systemFont(11));
    text_->setTextColor(ns::Color::tertiaryLabelColor());
    text_->setLineBreakMode(ct::LineBreakMode::byWordWrapping);
    text_->setSelectable(false);
    text_->setAlignment(ct::TextAlignment::center);
    if (footer.link) link_ = SettingsFooterLink::make(footer.link->title, footer.link->action);
}

// The wrap width must be set before measuring, because the text's fitting height depends on it. A
// text of 28 and a link of 14 give 28 + 14 + 4 = 46.
cg::Float SettingsFooterView::height(cg::Float width) const {
    text_->setPreferredMaxLayoutWidth(width);
    cg::Float h = text_->fittingSize().height;
    if (link_) h += link_->label()->fittingSize().height + 4;
    return h;
}

void SettingsFooterView::setFrameSize(cg::Size s) {
    ns::View::setFrameSize(s);
    setNeedsLayout(true);
}

void SettingsFooterView::layout() {
    const cg::Size size = bounds().size;
    text_->setPreferredMaxLayoutWidth(size.width);
    const cg::Float h = text_->fittingSize().height;
    // The view is flipped, so y grows downwards: in a height of 46, a text of 28 starts at 18 and
    // ends at the bottom edge.
    text_->setFrame({0, size.height - h, size.width, h});
    if (link_) {
        const cg::Size l = link_->label()->fittingSize();
        link_->setFrame({std::round((size.width - l.width) / 2), 0, l.width, l.height});
    }
}

} // namespace corvane
