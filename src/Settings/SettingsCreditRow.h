/*
 * Declares a row whose height depends on its width, because the description wraps. Its four
 * subviews are made together by make() and then kept for the life of the row.
 */
#pragma once
// A pressable credit row: a picture, a name, a wrapping description and an arrow. Main thread
// only.

#include "Settings/SettingsPressRow.h"

#include <memory>
#include <string>

namespace ns {
class Image;
class ImageView;
class TextField;
} // namespace ns

namespace corvane {

class SettingsCreditRow final : public SettingsPressRow {
public:
    static std::shared_ptr<SettingsCreditRow> make(std::string name, std::string text, std::shared_ptr<ns::Image> picture,
                                                   std::function<void()> action);
    // Leaves the four subview pointers null, and height() and layout() use them unchecked, so
    // create rows through make().
    SettingsCreditRow() = default;

    const std::shared_ptr<ns::ImageView>& picture() const { return picture_; }
    const std::shared_ptr<ns::TextField>& name() const { return name_; }
    const std::shared_ptr<ns::TextField>& text() const { return text_; }
    const std::shared_ptr<ns::ImageView>& arrow() const { return arrow_; }

    // The picture's left margin of 12, its width of 30 and a gap of 10; the same 52 is written out
    // in the .cpp.
    cg::Float textInset() const override { return 52; }
    cg::Float height(cg::Float width) const override;
    void layout() override;
    void setFrameSize(cg::Size s) override;

private:
    cg::Float textWidth(cg::Float width) const;
    cg::Float textHeight(cg::Float width) const;

    std::shared_ptr<ns::ImageView> picture_;
    std::shared_ptr<ns::TextField> name_, text_;
    std::shared_ptr<ns::ImageView> arrow_;
};

} // namespace corvane
