#pragma once
// The grid's one spring, shared by reflow slides, the folder-made motion and the strip's
// riders: mass 1 with the tuned stiffness, damping and duration, read once per process.

#include "Foundation/Any.h"
#include "QuartzCore/SpringAnimation.h"

#include <memory>
#include <string>

namespace corvane::CellReflow {

double stiffness(); // "reflowStiffness": 168.21126723892476, 1...5000
double damping();   // "reflowDamping": 22.048368699758548, 0.1...500
double duration();  // "reflowDuration": 0.67 s, 0.05...5

// Initial velocity 0, linear timing, fill mode backwards.
std::shared_ptr<ca::SpringAnimation> spring(const std::string& keyPath, ns::Any from, ns::Any to);

} // namespace corvane::CellReflow
