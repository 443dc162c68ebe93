#pragma once
// A view that shows an image (NSImageView), scaled and aligned in its bounds.

#include "AppKit/View.h"

namespace ns {

class Color;
class Image;

enum class ImageScaling : std::int64_t { proportionallyDown = 0, axesIndependently = 1, none = 2, proportionallyUpOrDown = 3 };
enum class ImageAlignment : std::int64_t { center = 0, top = 1, topLeft = 2, topRight = 3, left = 4, bottom = 5,
                                           bottomLeft = 6, bottomRight = 7, right = 8 };

class ImageView : public View {
public:
    static std::shared_ptr<ImageView> make(std::shared_ptr<Image> image);
    explicit ImageView(cg::Rect frame = {});

    std::shared_ptr<Image> image() const { return image_; }
    void setImage(std::shared_ptr<Image> i);
    ImageScaling imageScaling() const { return scaling_; }
    void setImageScaling(ImageScaling s);
    ImageAlignment imageAlignment() const { return alignment_; }
    void setImageAlignment(ImageAlignment a);
    // Symbol images without palette colours draw in this colour when set.
    std::shared_ptr<Color> contentTintColor() const { return tint_; }
    void setContentTintColor(std::shared_ptr<Color> c);
    // Where the image lands in the bounds.
    cg::Rect imageRect() const;

    void draw(const cg::Rect& dirtyRect) override;
    cg::Size intrinsicContentSize() const override;
    bool isFlipped() const override { return false; }

private:
    std::shared_ptr<Image> image_;
    std::shared_ptr<Color> tint_;
    ImageScaling scaling_ = ImageScaling::proportionallyDown;
    ImageAlignment alignment_ = ImageAlignment::center;
};

} // namespace ns
