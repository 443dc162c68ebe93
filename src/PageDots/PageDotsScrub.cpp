/*
 * Works out which window of at most four pages the row shows, how large each dot is, and where a
 * scrub heads. Nothing is stored: callers pass in the current start, and the next window depends
 * on it. During a slide, sampleStarts turns the spring into a list of starts that runStart reads
 * back by time and visiblePages scans for dots to draw. For the pointer, step relies on isBeyond,
 * which in turn relies on isFull.
 */
#include "PageDots/PageDotsScrub.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace corvane::PageDotsScrub {

namespace {

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// Truncation towards zero that saturates instead of overflowing (NaN reads as 0), so a wild
// pointer position cannot make an undefined conversion.
long wholePart(double v)
{
    if (std::isnan(v))
        return 0;
    constexpr double limit = 9.0e15;
    return static_cast<long>(std::trunc(std::clamp(v, -limit, limit)));
}

// The easing curve's two coordinates at the curve parameter t.
double curveX(double t)
{
    const double u = 1 - t;
    return 3 * t * u * u * 0.375 + 3 * t * t * u * -0.3125 + t * t * t;
}

double curveY(double t)
{
    const double u = 1 - t;
    return 3 * t * u * u * -0.125 + 3 * t * t * u * 0.125 + t * t * t;
}

} // namespace

long slots(long count)
{
    return std::min(std::max(count, 0L), 4L);
}

// From four pages on, one slot at each edge is kept as a margin, where a dot shrinks if more pages
// lie past it.
long margin(long count)
{
    return count >= 4 ? 1 : 0;
}

double lastStart(long count)
{
    if (count < 1)
        return 0;
    return static_cast<double>(std::min(std::max(count - slots(count), 0L), count - 1));
}

double windowStart(long count, double start, double page)
{
    if (count < 1)
        return 0;
    const double k = static_cast<double>(slots(count));
    const double m = static_cast<double>(margin(count));
    // While the window slides it tracks the spring, so the previous start sits exactly on the
    // bound it is compared with; a rounding error must not snap it to a whole start instead.
    constexpr double tolerance = 1e-9;
    double candidate;
    // The window moves only as far as the page needs: lo is the largest start that keeps the
    // margin before it, hi the smallest that keeps it after. With 10 pages and start 3, page 5
    // leaves 3, page 6 gives 4 and page 3 gives 2.
    const double lo = std::max(page - m, 0.0);
    if (lo <= start + tolerance) {
        candidate = lo;
    } else {
        const double hi = std::min(page + m + 1, static_cast<double>(count)) - k;
        candidate = start <= hi + tolerance ? hi : std::round(start);
    }
    return std::clamp(candidate, 0.0, lastStart(count));
}

double dotScale(long page, long count, double start)
{
    const double k = static_cast<double>(slots(count));
    const long m = margin(count);
    const double n = static_cast<double>(count);
    const double i = static_cast<double>(page);
    const double r = i - start;
    // The first and last pages have no neighbour to hint at, so they go from full to nothing
    // within one slot of sliding.
    if (page == 0 && m >= 1 && start < 0.999)
        return clamp01(1 - start);
    if (page == count - 1 && m >= 1 && start > n - k - 1)
        return clamp01(k - r);
    // With 10 pages at start 3, pages 3 and 6 get 0.5, pages 4 and 5 get 1, and page 7 gets 0.
    if (start != 0 && r < m)
        return clamp01((r + 1) / (m + 1));
    if (start + k == n)
        return 1;
    if (start + k - 1 - m >= i)
        return 1;
    return clamp01((k - r) / (m + 1));
}

double eased(double size)
{
    if (!(size > 0))
        return 0;
    if (size >= 1)
        return 1;
    // curveX rises throughout 0 to 1, so halving the interval closes in on the single t for this
    // size.
    double lo = 0, hi = 1;
    for (int i = 0; i < 40; ++i) {
        const double t = (lo + hi) / 2;
        if (curveX(t) < size)
            lo = t;
        else
            hi = t;
    }
    // curveY dips below zero for small t (about -0.028 at 0.2), and a drawn size must not be
    // negative.
    return std::abs(curveY((lo + hi) / 2));
}

std::vector<long> visiblePages(long count, const std::vector<double>& starts)
{
    if (count < 2)
        return {};
    const long k = slots(count);
    // The set merges pages seen at several starts and returns them once each, in ascending order.
    std::set<long> pages;
    for (double s : starts) {
        const long first = std::max(static_cast<long>(std::floor(s)) - 1, 0L);
        const long last = std::min(count - 1, static_cast<long>(std::ceil(s)) + k);
        for (long j = first; j <= last; ++j) {
            const double size = dotScale(j, count, s);
            if (!(size > 0))
                continue;
            if (size < 1) {
                const double e = eased(size);
                if (e == 0 || std::isnan(e))
                    continue;
            }
            pages.insert(j);
        }
    }
    return {pages.begin(), pages.end()};
}

// Each sample feeds the next as its previous start, because windowStart depends on where the
// window already is. The list has at least one entry.
std::vector<double> sampleStarts(const PageDotsSpring& spring, long count, double start)
{
    std::vector<double> starts;
    double previous = start;
    // Counting samples keeps tau an exact multiple of the step: the last one lands at 121/120.
    for (long i = 0;; ++i) {
        const double tau = i * sampleStep;
        const double x = spring.position(spring.began + tau);
        const double v = spring.velocityAt(spring.began + tau);
        const bool settled = std::abs(x - spring.target) < 0.0005 && std::abs(v) < 0.01;
        const double position = settled ? spring.target : x;
        const double sample = count < 1 ? 0 : windowStart(count, previous, position);
        starts.push_back(sample);
        if (settled || tau > 1.0)
            break;
        previous = sample;
    }
    return starts;
}

double runStart(const std::vector<double>& starts, double began, double step, double time)
{
    if (starts.empty())
        return 0;
    const double u = (time - began) / step;
    if (u <= 0)
        return starts.front();
    const double index = std::floor(u);
    // Stopping at the last sample keeps the read of i + 1 below in bounds.
    if (index >= static_cast<double>(starts.size() - 1))
        return starts.back();
    const auto i = static_cast<std::size_t>(index);
    const double f = u - index;
    return starts[i] + (starts[i + 1] - starts[i]) * f;
}

// Turns an offset from the row's centre, in pitches, into page units: with four slots at start 3,
// offset 0 gives 5, the border between pages 4 and 5.
double coordinate(double offset, long start, long count)
{
    return offset + static_cast<double>(start) + static_cast<double>(slots(count)) / 2;
}

bool isFull(long page, long start, long count)
{
    const long k = slots(count);
    const long m = margin(count);
    const long r = page - start;
    if (r < 0 || r >= k)
        return false;
    if (start != 0 && r < m)
        return false;
    // At the last start the final page is full although it sits in the margin slot.
    const bool lastAtEnd = page >= count - m && static_cast<double>(start) == lastStart(count);
    if (!lastAtEnd && r + m >= k)
        return false;
    return count >= start + k;
}

// True where the pointer is off the full dots and the window can still slide that way; at start 0
// going left, or at the last start going right, it is false.
bool isBeyond(double x, long start, long count)
{
    const long k = slots(count);
    if (isFull(wholePart(x), start, count))
        return false;
    if (x <= 0 && start == 0)
        return false;
    if (x < static_cast<double>(start + k - 1))
        return true;
    return start + k != count;
}

Step step(double u, long page, long start, long count)
{
    const double k = static_cast<double>(slots(count));
    const double m = static_cast<double>(margin(count));
    const double n = static_cast<double>(count);
    const double s = static_cast<double>(start);
    const double h = k / 2;
    // One pitch of 20 points in units of 14.
    const double reach = h + 10.0 / 7.0;
    const double a = u + s + h;
    const double b = std::clamp(u, -reach, reach) + s + h;
    // Distance past the window's nearer edge, negative inside it. With 10 pages, start 3 and u 3,
    // a is 8 and o is 1, so the period is 1 / 1.6^2, about 0.39, and the target is 8.
    const double o = s + h < a ? a - (s + k) : s - a;

    std::optional<double> period;
    if (slots(count) == count) {
        if ((a < -1 && page >= 2) || (a > n && page < count - 2))
            period = 1 / std::pow(2.0, std::min(o, 3.0));
    } else if (isBeyond(a, start, count)) {
        // Farther out means a shorter period, and the cap on the exponent keeps it from shrinking
        // without end.
        period = 1 / std::pow(1.6, std::min(o + m, m + 3.5));
    }
    const long target = std::clamp(wholePart(b), 0L, std::max(count - 1, 0L));
    return {target, period};
}

PageDotsFeedback feedback(long page, long start, long count)
{
    if (count <= 4)
        return PageDotsFeedback::selection;
    if (page == 0 || page == count - 1)
        return PageDotsFeedback::end;
    // A page landing on a reduced edge dot means the window has more to slide.
    if (!isFull(page, start, count))
        return PageDotsFeedback::jog;
    return PageDotsFeedback::selection;
}

std::optional<long> pressedPage(double offset, long start, long count)
{
    const long k = slots(count);
    // Truncation is towards zero, so at start 0 with four slots an offset of -2.5 still gives page
    // 0.
    const long x = wholePart(offset + static_cast<double>(start) + static_cast<double>(k) / 2);
    if (start <= x && x < start + k && x >= 0 && x < count)
        return x;
    return std::nullopt;
}

double offset(double pointer, double press, double pitchPoints, double stepPoints)
{
    // Travel is scaled about the press point, so the scrub begins at the pressed spot without a
    // jump.
    return press + (pointer - press) * pitchPoints / stepPoints;
}

long toward(long page, long target)
{
    if (page < target)
        return page + 1;
    if (page > target)
        return page - 1;
    return page;
}

std::optional<long> flickTarget(long count, double velocity, double threshold)
{
    // Written as a negated comparison so that a NaN velocity gives no flick; a speed equal to the
    // threshold gives none either.
    if (!(std::abs(velocity) > threshold) || count <= 1)
        return std::nullopt;
    return velocity > 0 ? count - 1 : 0;
}

} // namespace corvane::PageDotsScrub
