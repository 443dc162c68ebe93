/*
 * Creates the context object under the registered class name CAContext, sharing ownership of the
 * colour space it is given.
 */
#include "QuartzCore/RenderContext.h"

#include "QuartzCore/Classes.h"

namespace ca {

RenderContext::RenderContext(std::shared_ptr<const cg::ColorSpace> space)
    : objc::Object(registeredClass("CAContext")), colorSpace_(std::move(space)) {}

std::shared_ptr<RenderContext> RenderContext::make(std::shared_ptr<const cg::ColorSpace> space) {
    return std::make_shared<RenderContext>(std::move(space));
}

} // namespace ca
