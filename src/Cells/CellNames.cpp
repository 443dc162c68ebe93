/*
 * Draws name atlases on a serial queue and brings each result back to the main queue, where
 * outdated ones are dropped. The drawing job works on copies and the shared `live` flag and leaves
 * the object's own state to `finish`.
 */
#include "Cells/CellNames.h"

#include "Dispatch/Clock.h"
#include "Dispatch/Dispatch.h"

namespace corvane {

CellNames::CellNames() : filter(NameAtlas::greyAlphaFilter()), queue(queueLabel, dispatch::QoS::userInitiated)
{
    dispatch::assertMain();
}

CellNames::~CellNames()
{
    // The flag must be cleared before the wait. Queued jobs then return at once and the empty
    // block, last on the serial queue, waits only for the atlas being drawn; the other way round
    // it would wait for all of them.
    dispatch::assertMain();
    live->store(false);
    queue.sync([] {});
}

void CellNames::draw(std::vector<NameAtlas::Job> jobs, bool bgra, double scale, std::weak_ptr<CellNames> names,
                     std::shared_ptr<const std::atomic<bool>> live, long generation, long page, long request,
                     Accept accept, Deliver deliver)
{
    if (!live->load())
        return;
    const std::uint64_t start = dispatch::uptimeNanoseconds();
    auto atlas = NameAtlas::build(jobs, bgra ? NameAtlas::Format::bgra : NameAtlas::Format::greyAlpha, false,
                                  std::nullopt, scale);
    const double ms = double(dispatch::uptimeNanoseconds() - start) / 1e6;
    // The weak reference is only tried on the main thread, so the last holder lets go there.
    dispatch::main().async([names = std::move(names), generation, page, request, accept = std::move(accept),
                            deliver = std::move(deliver), atlas = std::move(atlas), ms]() mutable {
        if (auto held = names.lock())
            held->finish(generation, page, request, accept, deliver, std::move(atlas), ms);
    });
}

void CellNames::finish(long generation_, long page, long request, const Accept& accept, const Deliver& deliver,
                       std::optional<NameAtlas::Page> atlas, double drawMs)
{
    dispatch::assertMain();
    if (generation_ != generation)
        return;
    const auto found = pending.find(page);
    // If request 4 has replaced 3 for this page, the atlas of 3 stops here and leaves the entry
    // for 4 in place.
    if (found == pending.end() || found->second != request)
        return;
    // Erased before `accept` is asked, so a page the grid has let go does not stay pending.
    pending.erase(found);
    if (!accept || !accept(page))
        return;
    if (deliver)
        deliver(std::move(atlas));
    aroundMs = drawMs;
}

} // namespace corvane
