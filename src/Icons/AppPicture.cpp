// Single app pictures on their own serial queue.

#include "Icons/AppPicture.h"

#include "Dispatch/Queue.h"
#include "Icons/IconArt.h"
#include "Icons/IconBitmap.h"
#include "Platform/SurfaceBitmap.h"

#include <algorithm>
#include <cmath>

namespace corvane::AppPicture {

namespace {
dispatch::Queue& pictureQueue()
{
    static dispatch::Queue queue("gg.velk.corvane.icons.picture", dispatch::QoS::userInitiated);
    return queue;
}
} // namespace

std::shared_ptr<io::Surface> render(const LargeJob& job)
{
    // The artwork comes first, so no surface is allocated when there is nothing to draw.
    auto picture = job.art();
    if (!picture || job.pixels < 1)
        return nullptr;
    const int side = static_cast<int>(job.pixels);
    auto pair = SurfaceBitmap::make(side, side, job.space);
    if (!pair)
        return nullptr;
    pair->context->setInterpolationQuality(cg::InterpolationQuality::high);
    IconBitmap::draw(*picture, cg::Rect{0, 0, double(side), double(side)}, *pair->context);
    // Must follow the drawing and precede handing out the surface.
    SurfaceBitmap::finish(pair->surface, pair->context, job.space);
    return pair->surface;
}

void draw(const ns::URL& application, cg::Float points, cg::Float scale, std::shared_ptr<const cg::ColorSpace> space,
          std::optional<std::uint32_t> theme, Done done)
{
    IconArt::Style style;
    if (theme)
        style = IconArt::style(*theme);
    // Reached without a theme, or with one that could not be applied, such as 9, which lies above
    // the accepted range. The current style may be null as well; the icon is then drawn without a
    // style applied.
    if (!style)
        style = IconArt::currentStyle();
    // Rounded as a floating number so that a non-finite product is caught before the cast to long,
    // which would be undefined for it. 64.2 points at scale 2 gives 128 pixels, and 0 gives 1.
    const double raw = std::round(points * scale);
    LargeJob job{application, points, scale, std::isfinite(raw) ? std::max(static_cast<long>(raw), 1L) : 1L,
                 std::move(space), IconStyle{style}, std::nullopt};
    // The job owns all its input, so nothing is read from the caller once this returns.
    pictureQueue().async([job = std::move(job), done = std::move(done)] {
        auto surface = render(job);
        dispatch::main().async([done, surface] {
            if (done)
                done(surface);
        });
    });
}

} // namespace corvane::AppPicture
