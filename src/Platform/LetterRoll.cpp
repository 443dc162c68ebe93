/*
 * Builds the spring animations that roll a text's letters in and out, and the arithmetic that
 * staggers them. A caller compares two texts with kept, takes start times from delays, then runs
 * play for a changed letter and slide for a shifted one; duration tells how long the whole roll
 * lasts. The animations share one spring builder, and play relies on the key path its blur
 * callback returns, so the filter must be on the layer before the blur animation is added.
 */
#include "Platform/LetterRoll.h"
#include "Platform/PrivateCA.h"

#include "Foundation/Strings.h"
#include "QuartzCore/MediaTime.h"

#include <algorithm>
#include <utility>

namespace corvane {

namespace {

constexpr double twoPi = 6.283185307179586;
constexpr const char* blurName = "letterRoll";
constexpr const char* blurKeyPath = "filters.letterRoll.inputRadius";

// The begin time is in the layer's own clock. Backwards fill shows the from value until then;
// without it a delayed letter would show its model values first and jump when its turn came.
std::shared_ptr<ca::SpringAnimation> springFromTo(const std::string& keyPath, LetterRoll::Spring s, double from,
                                                  double to, double begin)
{
    auto animation = LetterRoll::spring(keyPath, s);
    animation->setFromValue(ns::Any(from));
    animation->setToValue(ns::Any(to));
    animation->setBeginTime(begin);
    animation->setFillMode(ca::FillMode::backwards);
    return animation;
}

} // namespace

// A response of 0.41 and damping of 0.55 give omega 15.3, stiffness about 235 and damping about
// 16.9. The response must not be zero, as it divides. The duration is set last because the
// settling time depends on the three values before it.
std::shared_ptr<ca::SpringAnimation> LetterRoll::spring(const std::string& keyPath, Spring s)
{
    auto animation = ca::SpringAnimation::make(keyPath);
    const double omega = twoPi / s.response;
    animation->setMass(1);
    animation->setStiffness(omega * omega);
    animation->setDamping(2 * s.damping * omega);
    animation->setDuration(animation->settlingDuration());
    return animation;
}

std::vector<double> LetterRoll::delays(int count)
{
    if (count <= 0)
        return {};
    if (count == 1)
        return {0};
    // Two letters start 0.12 s apart, as step caps the gap; five letters share the spread, 0.16 /
    // 4 = 0.04 s, so the last starts at 0.16 s.
    const double gap = std::min(spread / (count - 1), step);
    std::vector<double> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out.push_back(i * gap);
    return out;
}

double LetterRoll::duration(const std::vector<int>& letterCounts)
{
    double latest = 0;
    // Words run side by side, so the longest stagger counts, not the sum; words without letters
    // are passed over because back() needs an element.
    for (int n : letterCounts)
        if (n > 0)
            latest = std::max(latest, delays(n).back());
    return latest + spring("transform.translation.y", riseSpring)->settlingDuration();
}

LetterRoll::Kept LetterRoll::kept(std::string_view oldText, std::string_view newText)
{
    const auto a = ns::graphemeClusters(oldText);
    const auto b = ns::graphemeClusters(newText);
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t prefix = 0;
    while (prefix < shorter && a[prefix] == b[prefix])
        ++prefix;
    std::size_t suffix = 0;
    // The prefix is subtracted so no letter counts twice: "aa" to "aaa" gives prefix 2 and suffix
    // 0, not 2 and 2.
    while (suffix < shorter - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    return {static_cast<int>(prefix), static_cast<int>(suffix)};
}

double LetterRoll::slide(ca::Layer& layer, double offset, const std::string& key)
{
    auto animation = spring("transform.translation.x", fadeSpring);
    animation->setFromValue(ns::Any(offset));
    animation->setToValue(ns::Any(0.0));
    // Read before the animation is moved into the layer.
    const double seconds = animation->duration();
    layer.add(std::move(animation), key + ".slide");
    return seconds;
}

double LetterRoll::play(ca::Layer& layer, bool arriving, double delay, double size, double down, const std::string& key,
                        const BlurWearer& blurWearer)
{
    const double begin = delay + layer.convertTimeFrom(ca::currentMediaTime(), nullptr);
    // With size 20 and down 1, an arriving letter starts at 9 and moves to 0, while a leaving one
    // goes from 0 to -9, so both travel the same way.
    const double travel = size * (arriving ? down : -down) * rise;
    const double radius = size * blur;
    // The wearer gets the radius the letter ends with, 0 when arriving and the full one when
    // leaving, so the blur does not jump when its animation ends.
    const std::string blurPath = blurWearer ? blurWearer(layer, arriving ? 0 : radius) : std::string(blurKeyPath);

    const auto ends = [arriving](double hidden, double shown) {
        return arriving ? std::pair{hidden, shown} : std::pair{shown, hidden};
    };
    const auto [opacityFrom, opacityTo] = ends(0, 1);
    const auto [scaleFrom, scaleTo] = ends(scale, 1);
    const auto [blurFrom, blurTo] = ends(radius, 0);
    const auto [riseFrom, riseTo] = ends(travel, 0);

    layer.add(springFromTo("opacity", fadeSpring, opacityFrom, opacityTo, begin), key + ".opacity");
    layer.add(springFromTo("transform.scale", fadeSpring, scaleFrom, scaleTo, begin), key + ".scale");
    layer.add(springFromTo(blurPath, fadeSpring, blurFrom, blurTo, begin), key + ".blur");
    auto riseAnimation = springFromTo("transform.translation.y", riseSpring, riseFrom, riseTo, begin);
    const double riseDuration = riseAnimation->duration();
    layer.add(std::move(riseAnimation), key + ".rise");
    // The rise spring is the less damped one and settles after the fades, so it alone decides the
    // end.
    return delay + riseDuration;
}

std::string LetterRoll::wearBlur(ca::Layer& layer, double radius)
{
    const auto& filters = layer.filters();
    const bool allObjects = std::all_of(filters.begin(), filters.end(), [](const auto& f) { return f != nullptr; });
    if (allObjects) {
        for (const auto& f : filters) {
            const ns::Any name = f->value("name");
            if (const auto* text = name.as<std::string>(); text && *text == blurName) {
                // The filter is already worn, so only its radius changes and no second one is
                // stacked.
                layer.setValueForKeyPath(blurKeyPath, ns::Any(radius));
                return blurKeyPath;
            }
        }
    }
    auto filter = PrivateCA::makeFilter(PrivateCA::gaussianBlurFilter);
    if (!filter)
        return blurKeyPath;
    // The key path finds the filter by this name, so it has to match the middle part of
    // blurKeyPath.
    filter->setValue("name", ns::Any(std::string(blurName)));
    const auto keys = PrivateCA::inputKeys(filter);
    const auto has = [&](const char* k) { return std::find(keys.begin(), keys.end(), k) != keys.end(); };
    if (has("inputNormalizeEdges"))
        filter->setValue("inputNormalizeEdges", ns::Any(false));
    if (has("inputDither"))
        filter->setValue("inputDither", ns::Any(false));
    filter->setValue("inputRadius", ns::Any(radius));
    // The layer's list is read through a const reference, so a copy is extended and set back as a
    // whole.
    auto list = filters;
    list.push_back(std::move(filter));
    layer.setFilters(std::move(list));
    return blurKeyPath;
}

} // namespace corvane
