/*
 * Draws a line of text into one picture and shows it either whole in a single resting layer or cut
 * into one layer per letter for a roll. roll slides the letters both texts share to their new
 * places and plays the others out or in, all as slices of the two pictures. It empties the stage
 * first and leaves the letter layers in place, so a later show is what removes them and puts a
 * resting picture back. Pictures and cuts are measured in pixels; layer frames are in points,
 * found by dividing by the words' scale.
 */
#include "Settings/SettingsWordsStage.h"

#include "AppKit/GraphicsContext.h"
#include "AppKit/Image.h"
#include "AppKit/StringDrawing.h"
#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Context.h"
#include "CoreText/Line.h"
#include "Foundation/Strings.h"
#include "Platform/LetterRoll.h"
#include "Platform/SurfaceBitmap.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

const std::string rollKey = "letterRoll";

std::size_t letterCount(const std::string& text) { return ns::graphemeCount(text); }

// Layer changes inside it never animate implicitly.
struct QuietTransaction {
    // Only implicit actions are switched off; explicitly added animations still run, so roll can
    // keep one of these open while it starts them.
    QuietTransaction() {
        ca::Transaction::begin();
        ca::Transaction::setDisableActions(true);
    }
    ~QuietTransaction() { ca::Transaction::commit(); }
    QuietTransaction(const QuietTransaction&) = delete;
    QuietTransaction& operator=(const QuietTransaction&) = delete;
};

} // namespace

ct::AttributedString SettingsWordsStage::Words::attributedText() const {
    ct::Attributes a;
    if (font) a.font = font->ctFont();
    if (color) a.foregroundColor = appearance ? color->resolved(*appearance) : color->cgColor();
    return ct::AttributedString(text, a);
}

SettingsWordsStage::Words::PixelSize SettingsWordsStage::Words::pixelSize() const {
    // A supplied picture sets the size itself. Otherwise text of 40.2 by 16 points at scale 2
    // gives ceil(41.2 * 2) = 83 by 32 pixels.
    if (drawn) return {int(drawn->width()), int(drawn->height())};
    const cg::Size size = ns::size(attributedText());
    // One point of slack on the width keeps the last letter's overhang.
    return {int(std::ceil((size.width + 1) * scale)), int(std::ceil(size.height * scale))};
}

std::shared_ptr<io::Surface> SettingsWordsStage::Words::picture() const {
    if (drawn) return drawn;
    const PixelSize size = pixelSize();
    auto space = cg::ColorSpace::sRGB();
    if (!space) return nullptr;
    auto pair = SurfaceBitmap::make(size.width, size.height, space);
    if (!pair) return nullptr;
    // The bitmap is sized in pixels while the text is drawn in points; this scale joins the two.
    pair->context->scaleBy(scale, scale);
    const auto text = attributedText();
    ns::GraphicsContext::with(ns::GraphicsContext::make(pair->context, false), [&] {
        ns::GraphicsContext::saveGraphicsStateOfCurrent();
        const auto draw = [&] { ns::draw(text, {0, 0}); };
        if (appearance)
            appearance->performAsCurrentDrawingAppearance(draw);
        else
            draw();
        ns::GraphicsContext::restoreGraphicsStateOfCurrent();
    });
    SurfaceBitmap::finish(pair->surface, pair->context, space);
    return pair->surface;
}

std::vector<int> SettingsWordsStage::Words::letterEdges() const {
    ct::Attributes a;
    if (font) a.font = font->ctFont();
    const auto line = ct::Line::make(ct::AttributedString(text, a));
    const int width = pixelSize().width;
    // Only the inner cuts are returned, so n letters give n - 1 edges. Core Text counts in UTF-16
    // units while the loop walks whole graphemes, so an emoji of two units moves the index by two.
    // An offset of 7.3 with textX 0 and scale 2 becomes pixel 15.
    std::vector<int> edges;
    const auto letters = ns::graphemeClusters(text);
    long utf16 = 0;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        if (i > 0) {
            const double offset = line->offsetForStringIndex(utf16);
            const long edge = std::lround(scale * (textX + offset));
            edges.push_back(int(std::clamp<long>(edge, 0, width)));
        }
        utf16 += long(ns::utf16Length(letters[i]));
    }
    return edges;
}

std::shared_ptr<SettingsWordsStage> SettingsWordsStage::make() {
    auto stage = std::make_shared<SettingsWordsStage>();
    // Layer set-up needs the view's shared owner, so it happens here, not in the constructor.
    stage->setWantsLayer(true);
    stage->setAccessibilityElement(false);
    stage->rest_->setHidden(true);
    if (auto layer = stage->layer()) layer->addSublayer(stage->rest_);
    return stage;
}

SettingsWordsStage::SettingsWordsStage() : ns::View(cg::Rect{}), rest_(ca::Layer::make()) {}

std::vector<std::shared_ptr<ca::Layer>> SettingsWordsStage::letterLayers(const Words& words) {
    auto picture = words.picture();
    if (!picture) return {};
    const auto size = words.pixelSize();
    if (size.width <= 0 || size.height <= 0) return {};
    const double w = size.width;
    // Each slice runs from one cut to the next. Width 60 with cuts 20 and 35 gives 0-20, 20-35 and
    // 35-60; at scale 2 the middle one shows the picture from 0.33 for 0.25 of its width, in a
    // frame 7.5 points wide, 10 points right of the origin.
    std::vector<int> starts{0};
    std::vector<int> ends = words.letterEdges();
    starts.insert(starts.end(), ends.begin(), ends.end());
    ends.push_back(size.width);
    std::vector<std::shared_ptr<ca::Layer>> layers;
    layers.reserve(starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const double s = starts[i];
        // Right-to-left text puts later letters further left; such a slice is empty, never negative.
        const double e = std::max<double>(ends[i], s);
        auto layer = ca::Layer::make();
        layer->setContents(ns::Any::of(picture));
        layer->setContentsScale(words.scale);
        layer->setContentsRect({s / w, 0, (e - s) / w, 1});
        layer->setFrame({words.origin.x + s / words.scale, words.origin.y, (e - s) / words.scale, size.height / words.scale});
        layers.push_back(std::move(layer));
    }
    return layers;
}

void SettingsWordsStage::show(const std::optional<Words>& words) {
    words_ = words;
    QuietTransaction quiet;
    for (const auto& letter : letters_) letter->removeFromSuperlayer();
    letters_.clear();
    auto picture = words ? words->picture() : nullptr;
    if (picture) {
        const auto size = words->pixelSize();
        rest_->setContents(ns::Any::of(picture));
        rest_->setContentsScale(words->scale);
        rest_->setFrame({words->origin.x, words->origin.y, size.width / words->scale, size.height / words->scale});
        rest_->setHidden(false);
    } else {
        rest_->setContents(ns::Any{});
        rest_->setHidden(true);
    }
}

double SettingsWordsStage::roll(const Words& from, const Words& to) {
    show(std::nullopt);
    auto old = letterLayers(from);
    auto next = letterLayers(to);
    // The prefix and suffix below index the layers by letter, so each layer count must match its
    // text. A mismatch, such as when a picture could not be made, returns 0 with the stage left
    // empty.
    if (old.size() != letterCount(from.text) || next.size() != letterCount(to.text)) return 0;
    auto host = layer();
    if (!host) return 0;

    const auto kept = LetterRoll::kept(from.text, to.text);
    const int p = kept.prefix;
    const int s = kept.suffix;
    const int oldCount = int(old.size());
    const int newCount = int(next.size());

    QuietTransaction quiet;
    // With 5 old and 7 new letters, a prefix of 1 and a suffix of 2, old letters 1 and 2 leave,
    // new letters 1 to 4 arrive, and old 3 and 4 pair with new 5 and 6, counting from 0.
    const std::vector<std::shared_ptr<ca::Layer>> leaving(old.begin() + p, old.begin() + (oldCount - s));
    const std::vector<std::shared_ptr<ca::Layer>> arriving(next.begin() + p, next.begin() + (newCount - s));
    double d = LetterRoll::duration({int(leaving.size()), int(arriving.size())});

    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < p; ++i) pairs.emplace_back(i, i);
    for (int i = 0; i < s; ++i) pairs.emplace_back(oldCount - s + i, newCount - s + i);
    for (const auto& [o, n] : pairs) {
        const auto& letter = next[std::size_t(n)];
        host->addSublayer(letter);
        letters_.push_back(letter);
        // A kept letter uses its new layer, already at the final frame, and dx leads back to the
        // old place: from 40 to 52 it is -12. A long slide can extend the returned duration.
        const double dx = old[std::size_t(o)]->frame().minX() - letter->frame().minX();
        if (dx != 0) d = std::max(d, LetterRoll::slide(*letter, dx, rollKey));
    }

    const double size = to.font ? to.font->pointSize() : 0;
    const auto play = [&](const std::vector<std::shared_ptr<ca::Layer>>& group, bool isArriving) {
        const auto delays = LetterRoll::delays(int(group.size()));
        for (std::size_t i = 0; i < group.size(); ++i) {
            const auto& letter = group[i];
            host->addSublayer(letter);
            letters_.push_back(letter);
            // The layer's own opacity is the state after the animation, so a leaving letter stays
            // invisible once its animation is gone instead of flashing back.
            letter->setOpacity(isArriving ? 1 : 0);
            LetterRoll::play(*letter, isArriving, i < delays.size() ? delays[i] : 0, size, -1, rollKey,
                             LetterRoll::wearBlur);
        }
    };
    play(leaving, false);
    play(arriving, true);
    return d;
}

std::shared_ptr<io::Surface> SettingsWordsStage::render(ns::View& view, double scale) {
    const cg::Rect bounds = view.bounds();
    const double width = std::ceil(scale * bounds.size.width);
    const double height = std::ceil(scale * bounds.size.height);
    // Written as a negation, the test refuses a size that is not a number as well as empty bounds.
    if (!(width >= 1) || !(height >= 1)) return nullptr;
    auto space = cg::ColorSpace::sRGB();
    if (!space) return nullptr;
    auto rep = view.bitmapImageRepForCachingDisplay(bounds);
    if (!rep) return nullptr;
    auto pair = SurfaceBitmap::make(int(width), int(height), space);
    if (!pair) return nullptr;
    view.cacheDisplay(bounds, *rep);
    auto image = rep->cgImage();
    if (!image) {
        // The pair is finished on this exit too, just as on the one that succeeds.
        SurfaceBitmap::finish(pair->surface, pair->context, space);
        return nullptr;
    }
    pair->context->draw(*image, {0, 0, width, height});
    SurfaceBitmap::finish(pair->surface, pair->context, space);
    return pair->surface;
}

} // namespace corvane
