#pragma once
// The grid's one spring, shared by reflow slides, the folder-made motion and the strip's
// riders: mass 1 with the tuned stiffness, damping and duration, read once per process. Also
// the comparison of two slot-key lists that tells a reflow what slides, arrives and departs.

#include "Foundation/Any.h"
#include "QuartzCore/SpringAnimation.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane::CellReflow {

// One optional key per slot: an app's path, a folder's identifier, nothing for an empty slot.
using Keys = std::vector<std::optional<std::string>>;

struct Move {
    std::string key;
    long from = 0;
    long to = 0;
    friend bool operator==(const Move&, const Move&) = default;
};

struct Diff {
    std::vector<Move> moves;                        // ascending `to`
    std::unordered_map<std::string, long> arrived;  // new slot of keys the old list lacks
    std::unordered_map<std::string, long> departed; // old slot of keys the new list lacks
};

// A key that repeats counts at its last slot. Empty slots shift nothing.
Diff diff(const Keys& old, const Keys& new_);

double stiffness(); // "reflowStiffness": 168.21126723892476, 1...5000
double damping();   // "reflowDamping": 22.048368699758548, 0.1...500
double duration();  // "reflowDuration": 0.67 s, 0.05...5

// Initial velocity 0, linear timing, fill mode backwards. Motion not settled by `duration`
// ends at its target.
std::shared_ptr<ca::SpringAnimation> spring(const std::string& keyPath, ns::Any from, ns::Any to);

} // namespace corvane::CellReflow
