#pragma once
// The arithmetic of the page dots, free of views and timers: the window of at most four dot
// slots and where it starts, each dot's size and its eased scale, the pages with a visible
// dot, the spring's sampled run of window starts, and the scrub (step, pace, pressed page,
// flick, feedback kind).
//
// Terms: a pitch is the 20 points between neighbouring dots; slots k = min(max(count, 0), 4);
// margin m = 1 with four or more pages (edge slots whose dots shrink when pages lie beyond);
// the start is the page position of the window's first slot. Offsets are horizontal distances
// from the row's centre in pitches. Whole-number `start` arguments are the current start
// rounded half away from zero.

#include "PageDots/PageDotsFeedback.h"
#include "PageDots/PageDotsSpring.h"

#include <optional>
#include <vector>

namespace corvane::PageDotsScrub {

inline constexpr double pitch = 20;
// 1/120 s between samples of a window run.
inline constexpr double sampleStep = 1.0 / 120;

struct Step {
    long target = 0;
    std::optional<double> period;  // absent: go to the target at once
    friend bool operator==(const Step&, const Step&) = default;
};

long slots(long count);
long margin(long count);
double lastStart(long count);

// The start that shows `page` with one margin slot of context where it can; `start` is the
// current start, at most max(count - 1, 0).
double windowStart(long count, double start, double page);
// The size of a page's dot as a share of a full dot, before easing.
double dotScale(long page, long count, double start);
// The scale a dot of that size is drawn at.
double eased(double size);
// Pages whose dot shows for any of the starts, ascending.
std::vector<long> visiblePages(long count, const std::vector<double>& starts);
// The window starts a fresh spring passes through, one every 1/120 s until it settles (at
// most about a second).
std::vector<double> sampleStarts(const PageDotsSpring& spring, long count, double start);
// A sampled run's start at `time` (linear between samples).
double runStart(const std::vector<double>& starts, double began, double step, double time);

double coordinate(double offset, long start, long count);
bool isFull(long page, long start, long count);
bool isBeyond(double coordinate, long start, long count);
Step step(double offset, long page, long start, long count);
PageDotsFeedback feedback(long page, long start, long count);
std::optional<long> pressedPage(double offset, long start, long count);
double offset(double pointer, double press, double pitch, double step);
long toward(long page, long target);
std::optional<long> flickTarget(long count, double velocity, double threshold);

} // namespace corvane::PageDotsScrub
