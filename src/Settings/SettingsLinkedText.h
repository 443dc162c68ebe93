#pragma once
// A wrapped text in which one run of words is a link: the text is laid out by its own text
// system, and the link is a subview (`SettingsInlineLink`) over exactly the link's line
// rectangles that draws the link's glyphs itself. Used by the info popovers. Main thread only.

#include "AppKit/View.h"
#include "CoreText/Line.h"

#include <functional>
#include <memory>
#include <string>

namespace ns {
class Font;
class LayoutManager;
class TextContainer;
class TextStorage;
} // namespace ns

namespace corvane {

class SettingsInlineLink;

class SettingsLinkedText final : public ns::View {
public:
    // The first occurrence of `link` in `text` (case-sensitive) is the link; words that do not
    // occur give a text without a link. The frame is the laid-out text's used size, rounded up.
    static std::shared_ptr<SettingsLinkedText> make(std::string text, std::string link, std::shared_ptr<ns::Font> font,
                                                    cg::Float width, std::function<void()> action);
    SettingsLinkedText(std::string text, std::string link, std::shared_ptr<ns::Font> font, cg::Float width);

    const std::shared_ptr<SettingsInlineLink>& link() const { return link_; }
    const std::shared_ptr<ns::TextStorage>& storage() const { return storage_; }
    const std::shared_ptr<ns::LayoutManager>& layoutManager() const { return layoutManager_; }
    ct::Range linkGlyphs() const { return linkGlyphs_; }

    bool isFlipped() const override { return true; }
    void draw(const cg::Rect& dirtyRect) override;
    void viewDidMoveToWindow() override;
    void viewDidChangeEffectiveAppearance() override;

private:
    void build(std::function<void()> action);
    // Label and link colours for the effective appearance (text attributes hold resolved colours).
    void applyColors();

    std::string text_, words_;
    std::shared_ptr<ns::Font> font_;
    cg::Float width_;
    ct::Range linkCharacters_{0, 0};
    std::shared_ptr<SettingsInlineLink> link_;
    std::shared_ptr<ns::TextStorage> storage_;
    std::shared_ptr<ns::LayoutManager> layoutManager_;
    std::shared_ptr<ns::TextContainer> container_;
    ct::Range linkGlyphs_{0, 0};
    std::string appliedAppearance_;
};

} // namespace corvane
