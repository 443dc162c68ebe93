#pragma once
// Text that changes rolls letter by letter: each letter is its own layer; the letters two texts
// share at their start and end stay, a leaving letter fades, shrinks, blurs and travels away
// vertically, an arriving one does the reverse, one after another with a short stagger, and a
// text that shifts sideways slides. The callers split the text into letter layers; this holds
// the constants and the animation builders. Main thread only.
//
// Letters are user-perceived characters (grapheme clusters, as ns::graphemeClusters finds
// them): a code point together with its combining marks and variation selectors, a pair of
// regional indicators, and a zero-width-joiner sequence (a family emoji) each count as one.

#include "QuartzCore/Layer.h"
#include "QuartzCore/SpringAnimation.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::LetterRoll {

struct Spring {
    double response = 0;
    double damping = 0;
};

// Vertical travel of a letter, as a share of the font size.
inline constexpr double rise = 0.45;
// Scale of a letter at its hidden end.
inline constexpr double scale = 0.37;
// Blur radius at the hidden end, as a share of the font size.
inline constexpr double blur = 0.2;
inline constexpr Spring riseSpring{0.41, 0.55};
// Opacity, scale, blur and slide.
inline constexpr Spring fadeSpring{0.34, 1};
// Longest stagger between the first and the last letter of a word, and between neighbours.
inline constexpr double spread = 0.16;
inline constexpr double step = 0.12;

// Mass 1, stiffness (2π / response)², damping 2 × damping × 2π / response; its duration is its
// settling duration.
std::shared_ptr<ca::SpringAnimation> spring(const std::string& keyPath, Spring spring);

// Start delays of n letters, in seconds.
std::vector<double> delays(int count);
// Seconds until the last letter of several words (their letter counts) has settled.
double duration(const std::vector<int>& letterCounts);

struct Kept {
    int prefix = 0;
    int suffix = 0;
    friend bool operator==(const Kept&, const Kept&) = default;
};
// The letters two texts share at their start and end; the suffix never reaches into the
// prefix of the shorter text.
Kept kept(std::string_view oldText, std::string_view newText);

// Slides a layer sideways from the offset to its place, under key + ".slide"; its duration.
double slide(ca::Layer& layer, double offset, const std::string& key);

// Makes sure the layer can be blurred and sets its blur radius; gives the key path under which
// the radius animates.
using BlurWearer = std::function<std::string(ca::Layer& layer, double radius)>;

// One letter arriving or leaving: four springs (key + ".opacity", ".scale", ".blur", ".rise")
// starting after the delay, showing their start values meanwhile. size is the font size, down
// the travel direction and factor (usually 1 or −1). Leaves the model values to the caller,
// apart from what `blurWearer` does. Seconds from now until the letter has settled.
double play(ca::Layer& layer, bool arriving, double delay, double size, double down, const std::string& key,
            const BlurWearer& blurWearer);

// A blur filter named "letterRoll" on the layer (added once, after any other filters) with the
// given radius; answers "filters.letterRoll.inputRadius", also when no blur filter can be made.
std::string wearBlur(ca::Layer& layer, double radius);

} // namespace corvane::LetterRoll
