#pragma once
// A changed name rolls instead of switching: the old and the new name sprite are cut into one
// layer per letter, slices of the atlas sprite's own contents rectangle (no text is drawn
// again), and the old letters roll out while the new ones roll in with the letter-roll motion.
// Also two small helpers of the grid's folder making: a delayed main-queue run and a reset
// that holds only while nobody touched the name. Main thread only.
//
// The grid's older call names map onto these: `letterCuts(of:isNew:layout:scale:)` is
// `NameLayers::glyphStarts`, whose starts `letterSlices` cuts at; `makeNameRoll(from:cuts:to:cuts:)`
// is `rollLayer`. The slices and the container carry the keys of the cell's own dictionary of
// disabled actions (and the contents rectangle), so nothing on them animates implicitly.

#include "QuartzCore/Layer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvane::NameRoll {

inline constexpr const char* key = "nameRoll";
// The roll's four animation keys, in order: opacity, scale, rise, blur.
const std::vector<std::string>& keys();

// Left to right; none for a sprite under one pixel wide. Starts at 0, at the width or beyond
// are dropped.
std::vector<std::shared_ptr<ca::Layer>> letterSlices(const ca::Layer& sprite, const std::vector<int>& glyphStarts);
// A container at anchor (0, 0), positioned by the caller, holding the leaving slices and above
// them the arriving ones, each already rolling.
std::shared_ptr<ca::Layer> rollLayer(const ca::Layer& leaving, const std::vector<int>& leavingStarts,
                                     const ca::Layer& arriving, const std::vector<int>& arrivingStarts);
// The letter roll's blur: a fresh "nameHideBlur" on the layer, and the key path of its radius.
std::string blurKeyPath(ca::Layer& layer, double radius);
void after(double delay, std::function<void()> body);
void resetIfTurn(const std::weak_ptr<ca::Layer>& layer, long turn);

} // namespace corvane::NameRoll
