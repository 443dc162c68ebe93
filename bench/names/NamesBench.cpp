// The cost of a page's names: one grid page of 35 names (7 x 5) at scale 2 drawn into one
// grey-alpha atlas the way the grid draws the shown page (layout and shelves spread over the
// concurrent loop), beside the same 35 names each drawn into its own surface with its shadow,
// one after another. Both sides are warmed up first and then alternate round by round, so
// neither inherits the other's caches. Prints both times with their spread, the serial atlas
// for comparison, the memory of each side, and `ratio: <one surface each / atlas>`.

#include "Dispatch/ConcurrentPerform.h"
#include "Names/FolderNameText.h"
#include "Names/NameAtlas.h"
#include "../common/Clock.h"
#include "../common/Spread.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace corvane;

using namespace corvane::bench;

namespace {

constexpr int nameCount = 35;
constexpr double scale = 2;
constexpr double maxWidth = 200; // a 216-point cell less its sides
constexpr int rounds = 41;

std::vector<NameAtlas::Job> page()
{
    const char* names[] = {"Safari", "Mail", "Calendar", "Photos", "Music", "Messages", "FaceTime",
                           "Maps", "Notes", "Reminders", "Contacts", "Preview", "TextEdit", "Calculator",
                           "System Settings", "App Store", "Books", "Podcasts", "News", "Stocks", "Weather",
                           "Home", "Shortcuts", "Freeform", "Clock", "Chess", "Dictionary", "Font Book",
                           "Image Capture", "Screenshot", "Terminal", "Activity Monitor", "Console",
                           "Disk Utility", "Wonderful Application With A Long Name"};
    std::vector<NameAtlas::Job> jobs;
    for (int i = 0; i < nameCount; ++i)
        jobs.push_back({names[i], maxWidth});
    return jobs;
}

struct Side {
    double seconds = 0;
    std::size_t bytes = 0;
};

Side atlas(const std::vector<NameAtlas::Job>& jobs, bool parallel)
{
    const double start = seconds();
    const auto built = NameAtlas::build(jobs, NameAtlas::Format::greyAlpha, parallel, std::nullopt, scale);
    const double elapsed = seconds() - start;
    if (!built)
        std::fprintf(stderr, "the atlas drew nothing\n");
    return {elapsed, built ? built->surface->allocSize() : 0};
}

Side oneEach(const std::vector<NameAtlas::Job>& jobs)
{
    std::vector<FolderNameText::Drawn> kept;
    kept.reserve(jobs.size());
    const double start = seconds();
    for (const auto& job : jobs)
        if (auto drawn = FolderNameText::draw(job.label, job.maxWidth, std::nullopt, std::nullopt, true, scale))
            kept.push_back(std::move(*drawn));
    const double elapsed = seconds() - start;
    std::size_t bytes = 0;
    for (const auto& d : kept)
        bytes += d.surface->allocSize();
    if (kept.size() != jobs.size())
        std::fprintf(stderr, "%zu of %zu names drew nothing\n", jobs.size() - kept.size(), jobs.size());
    return {elapsed, bytes};
}

} // namespace

int main()
{
    const auto jobs = page();
    // Loads the fonts and starts the loop's threads, so neither side pays for them.
    for (int i = 0; i < 3; ++i) {
        atlas(jobs, true);
        atlas(jobs, false);
        oneEach(jobs);
    }

    std::vector<double> parallel, serial, each;
    Side lastAtlas, lastEach;
    for (int r = 0; r < rounds; ++r) {
        lastAtlas = atlas(jobs, true);
        parallel.push_back(lastAtlas.seconds);
        serial.push_back(atlas(jobs, false).seconds);
        lastEach = oneEach(jobs);
        each.push_back(lastEach.seconds);
    }
    const Spread p = spread(parallel), s = spread(serial), e = spread(each);

    std::printf("names: %d at scale %.0f, %zu loop threads\n", nameCount, scale, dispatch::concurrentWidth());
    std::printf("atlas, as the shown page (parallel): %.3f ms (median of %d, 10-90%%: %.3f-%.3f)\n", p.median * 1e3, rounds,
                p.low * 1e3, p.high * 1e3);
    std::printf("atlas, as the names queue (serial): %.3f ms (10-90%%: %.3f-%.3f), %.2f x one surface each\n",
                s.median * 1e3, s.low * 1e3, s.high * 1e3, e.median / s.median);
    std::printf("one surface each: %.3f ms (10-90%%: %.3f-%.3f)\n", e.median * 1e3, e.low * 1e3, e.high * 1e3);
    std::printf("bytes: atlas %zu, one surface each %zu\n", lastAtlas.bytes, lastEach.bytes);
    std::printf("ratio: %.2f (aim: at least 3)\n", e.median / p.median);
    return 0;
}
