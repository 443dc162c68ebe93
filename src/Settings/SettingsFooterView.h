#pragma once
// Shows a pane's footer: the centred wrapping text at the bottom of the view and, when there
// is one, the link centred at its top. The pane view sets the frame. Main thread only.

#include "AppKit/View.h"
#include "Settings/SettingsFooter.h"

#include <memory>

namespace ns { class TextField; }

namespace corvane {

class SettingsFooterLink;

class SettingsFooterView final : public ns::View {
public:
    static std::shared_ptr<SettingsFooterView> make(const SettingsFooter& footer);
    explicit SettingsFooterView(const SettingsFooter& footer);

    const std::shared_ptr<ns::TextField>& text() const { return text_; }
    const std::shared_ptr<SettingsFooterLink>& link() const { return link_; }

    // The text's fitting height at the width, and the link's height + 4 above it when there
    // is a link: what the pane view gives the footer.
    cg::Float height(cg::Float width) const;

    bool isFlipped() const override { return true; }
    void layout() override;
    void setFrameSize(cg::Size s) override;

private:
    std::shared_ptr<ns::TextField> text_;
    std::shared_ptr<SettingsFooterLink> link_;
};

} // namespace corvane
