// Large single pictures of the icon cache, one at a time on their own user-interactive queue.

#include "Icons/AppIcons.h"

#include "Dispatch/Clock.h"
#include "Dispatch/MainLoop.h"
#include "Dispatch/Queue.h"
#include "Icons/AppPicture.h"
#include "Icons/LargeJob.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {
dispatch::Queue& largeQueue()
{
    static dispatch::Queue queue("gg.velk.corvane.icons.large", dispatch::QoS::userInteractive);
    return queue;
}
} // namespace

void AppIcons::drawLarge(const ns::URL& application, double factor, LargeDone done)
{
    // Everything the picture needs is copied into the job here, because size, style and look
    // belong to the main thread.
    dispatch::assertMain();
    // Written as "not greater than" so that NaN is refused along with zero and negative numbers.
    if (!space_ || !style_ || !(points_ > 0) || !(factor > 0) || !std::isfinite(factor)) {
        if (done)
            done(nullptr, 0);
        return;
    }
    const cg::Float s = effectiveScale();
    LargeJob job;
    job.url = application;
    job.points = factor * points_;
    job.scale = s;
    // A factor of 4 on 64 points at scale 2 gives 512 pixels; a product that rounds to 0 is raised
    // to 1.
    job.pixels = std::max(std::lround(factor * points_ * s), 1L);
    job.space = space_;
    job.style = *style_;
    if (look_)
        job.glass = look_->blend();
    // The closure holds the job and the callback but not the cache, so a picture under way still
    // reports back after the cache is gone.
    largeQueue().async([job = std::move(job), done = std::move(done)] {
        const auto start = dispatch::uptimeNanoseconds();
        auto surface = AppPicture::render(job);
        const double ms = static_cast<double>(dispatch::uptimeNanoseconds() - start) / 1e6;
        dispatch::main().async([done, surface, ms] {
            if (done)
                done(surface, ms);
        });
    });
}

} // namespace corvane
