// The icon cache's drawing throughput: 300 distinct application icons at 128 points, scale 2,
// drawn cold (a fresh cache and pool each round) through AppIcons and its batching drawer until
// all have landed, beside a plain single-threaded loop that draws the same icons with the same
// drawing code, and beside the pool's file writes alone. Rounds of the three alternate and each
// side counts its best round, its settled state: the first rounds pay for page faults and heap
// growth that a running launcher has long paid. Prints the raw times, `ratio: <loop time / cache
// time>` against the machine's cores, `floor ratio: <pool writes alone / cache time>` (the pool
// puts a fresh cache's first 128 pictures into one file, whose writes the system serialises, so
// no drawer lands a round much faster than the writes alone; those copy 300 pictures from
// memory, while the drawer copies each just after drawing it, so it can come in a little under
// them), and the pool's bytes per icon against the bare pixel bytes.

#include "Dispatch/Dispatch.h"
#include "Foundation/Value.h"
#include "Icons/AppIcons.h"
#include "Icons/IconBitmap.h"
#include "Icons/IconDrawer.h"
#include "Icons/IconPool.h"
#include "../common/Clock.h"
#include "../common/DemoApps.h"
#include "../common/Spread.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace corvane;

using namespace corvane::bench;

namespace {

constexpr int appCount = 300;
constexpr double points = 128;
constexpr double scale = 2;
constexpr int rounds = 7;
const long pixels = std::lround(points * scale);

double best(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

std::vector<ns::URL> makeApps(const std::filesystem::path& root)
{
    std::vector<ns::URL> urls;
    for (int i = 0; i < appCount; ++i)
        urls.push_back(bench::makeDemoApp(root, i));
    return urls;
}

// The same drawing the drawer does, one icon after another on this thread, into a fresh pool.
double singleThreaded(const std::vector<ns::URL>& urls)
{
    IconDrawer::Spec spec;
    spec.generation = 1;
    spec.points = points;
    spec.scale = scale;
    spec.pixels = pixels;
    spec.space = cg::ColorSpace::sRGB();
    spec.pool = IconPool::make("gg.velk.corvane.icons", IconBitmap::bytes(pixels));
    spec.style = IconArt::currentStyle();
    std::vector<IconDrawer::Drawn> kept;
    kept.reserve(urls.size());
    const double start = seconds();
    for (const auto& url : urls)
        kept.push_back(IconDrawer::draw({url.path(), url, false}, spec));
    const double elapsed = seconds() - start;
    for (const auto& d : kept)
        if (!d.image)
            std::fprintf(stderr, "single-threaded loop drew no picture for %s\n", d.key.c_str());
    return elapsed;
}

// The copies alone: every picture of a round written into a fresh pool on this thread. Writes
// into one backing file are serialised by the system (one writer per file at a time), and a
// fresh pool puts its first 128 pictures into one file, so no drawer can land a round faster
// than this; it bounds the ratio at loop time / this time whatever the drawing does. Each copy
// comes from a picture of its own, as the drawer's do: one buffer written 300 times stays in
// the processor's cache and would set the floor lower than the writes of real pictures take.
double poolWritesAlone(const std::vector<std::vector<unsigned char>>& pictures)
{
    auto pool = IconPool::make("gg.velk.corvane.icons", IconBitmap::bytes(pixels));
    std::vector<std::shared_ptr<cg::DataProvider>> kept;
    kept.reserve(pictures.size());
    const double start = seconds();
    for (const auto& picture : pictures)
        kept.push_back(pool->provider(picture.data(), picture.size()));
    return seconds() - start;
}

std::vector<std::vector<unsigned char>> distinctPictures()
{
    std::vector<std::vector<unsigned char>> pictures;
    for (int i = 0; i < appCount; ++i)
        pictures.emplace_back(IconBitmap::bytes(pixels), static_cast<unsigned char>(i));
    return pictures;
}

struct CacheRun {
    double seconds = 0;
    IconPool::Stats pool;
    std::size_t drawn = 0;
};

CacheRun throughCache(const std::vector<ns::URL>& urls)
{
    auto icons = AppIcons::make();
    CacheRun run;
    const double start = seconds();
    icons->beginChanges();
    icons->configure(points, scale, cg::ColorSpace::sRGB(), 0);
    icons->show(urls, "bench");
    icons->endChanges();
    // Counted from the landings themselves: polling the stats would take the pool's lock
    // against the drawing threads.
    std::size_t landed = 0;
    icons->listen([&](const std::set<std::string>& keys) { landed += keys.size(); });
    dispatch::mainLoop().runUntil([&] { return landed >= urls.size(); }, 600);
    run.seconds = seconds() - start;
    const auto stats = icons->stats();
    run.pool = stats.pool;
    run.drawn = stats.drawn - stats.missing;
    return run;
}

} // namespace

int main()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-bench-icons-XXXXXX").string();
    const std::filesystem::path root = ::mkdtemp(pattern.data());
    const auto urls = makeApps(root);

    // Loads the services and warms the file cache, so neither side pays for it.
    singleThreaded(urls);
    const auto pictures = distinctPictures();

    std::vector<double> loop, cache, writes;
    CacheRun last;
    for (int r = 0; r < rounds; ++r) {
        loop.push_back(singleThreaded(urls));
        last = throughCache(urls);
        cache.push_back(last.seconds);
        writes.push_back(poolWritesAlone(pictures));
    }
    const double loopTime = best(loop), cacheTime = best(cache), writeTime = best(writes);

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const double bare = double(pixels) * double(pixels) * 4;
    const double page = double(::sysconf(_SC_PAGESIZE));
    // The memory pictures occupy is their slots; the rest of a backing file is mapped address
    // space over a sparse file that no picture wrote.
    const double perIcon = last.drawn ? double(last.pool.held) * double(IconPool::wholePages(IconBitmap::bytes(pixels))) /
                                            double(last.drawn)
                                      : 0;
    const double mappedPerIcon = last.drawn ? double(last.pool.mapped) / double(last.drawn) : 0;

    std::printf("icons: %d at %.0f pt, scale %.0f (%ld px), %zu drawn by the cache\n", appCount, points, scale, pixels,
                last.drawn);
    std::printf("single-threaded loop: %.1f ms (best of %d; median %.1f ms)\n", loopTime * 1000, rounds,
                median(loop) * 1000);
    std::printf("AppIcons and drawer: %.1f ms (best of %d; median %.1f ms)\n", cacheTime * 1000, rounds,
                median(cache) * 1000);
    std::printf("pool writes alone: %.1f ms (best of %d; median %.1f ms)\n", writeTime * 1000, rounds,
                median(writes) * 1000);
    std::printf("ratio: %.2f (aim: at least %.1f, 0.6 x %u cores; the pool writes bound it at %.2f here)\n",
                loopTime / cacheTime, 0.6 * cores, cores, loopTime / writeTime);
    std::printf("floor ratio: %.2f (aim: at least 0.8; pool writes alone / cache run)\n", writeTime / cacheTime);
    std::printf("pool bytes per icon: %.0f, bare pixel bytes: %.0f, over by %.0f (aim: within one page, %.0f)\n",
                perIcon, bare, perIcon - bare, page);
    std::printf("mapped per icon: %.0f (%zu files of %zu slots, %zu held)\n", mappedPerIcon, last.pool.files,
                IconPool::slotsPerFile, last.pool.held);

    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return 0;
}
