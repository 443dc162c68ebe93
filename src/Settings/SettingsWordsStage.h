#pragma once
// One line of text shown as a picture that rolls letter by letter into the next line: letters
// both lines share slide to their new places, the others lift away or rise into place. The line
// is drawn once into a surface and every letter is a layer showing a vertical slice of it, so
// the letters look exactly like the drawn line. The motion comes from LetterRoll. Clicks pass
// through the stage. Main thread only.

#include "AppKit/Appearance.h"
#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/View.h"
#include "CoreText/AttributedString.h"
#include "IOSurface/Surface.h"
#include "QuartzCore/Layer.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class SettingsWordsStage final : public ns::View {
public:
    struct Words {
        std::string text;
        std::shared_ptr<ns::Font> font;
        std::shared_ptr<ns::Color> color;
        // Bottom-left corner of the picture in the stage (not flipped).
        cg::Point origin;
        std::shared_ptr<const ns::Appearance> appearance;
        double scale = 1;
        // A ready picture of the line, used unchanged; nothing is drawn then.
        std::shared_ptr<io::Surface> drawn;
        // Where the text starts inside the picture, in points.
        double textX = 0;

        ct::AttributedString attributedText() const;
        struct PixelSize {
            int width = 0;
            int height = 0;
        };
        PixelSize pixelSize() const;
        // `drawn`, or a new picture of the line; null when one cannot be made.
        std::shared_ptr<io::Surface> picture() const;
        // The pixel x where every letter but the first starts.
        std::vector<int> letterEdges() const;
    };

    static std::shared_ptr<SettingsWordsStage> make();
    SettingsWordsStage();

    const std::optional<Words>& words() const { return words_; }
    bool isVibrant() const { return isVibrant_; }
    void setVibrant(bool on) { isVibrant_ = on; }
    const std::shared_ptr<ca::Layer>& rest() const { return rest_; }
    const std::vector<std::shared_ptr<ca::Layer>>& letters() const { return letters_; }

    // Shows the line at rest; nil clears the stage.
    void show(const std::optional<Words>& words);
    // Clears the stage and rolls from one line to the other; seconds until every letter has
    // settled, 0 when no roll could be built. The caller settles with show() after that time.
    double roll(const Words& from, const Words& to);
    // A picture of the view's bounds at the scale; null when it cannot be made.
    static std::shared_ptr<io::Surface> render(ns::View& view, double scale);
    // One layer per letter, each a slice of the line's picture; empty without a picture.
    static std::vector<std::shared_ptr<ca::Layer>> letterLayers(const Words& words);

    std::shared_ptr<ns::View> hitTest(cg::Point) override { return nullptr; }
    bool allowsVibrancy() const override { return isVibrant_; }

private:
    std::optional<Words> words_;
    bool isVibrant_ = false;
    std::shared_ptr<ca::Layer> rest_;
    std::vector<std::shared_ptr<ca::Layer>> letters_;
};

} // namespace corvane
