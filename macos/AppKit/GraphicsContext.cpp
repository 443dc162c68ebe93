/*
 * Keeps a current drawing context and a stack of saved ones for each thread, so drawing on one
 * thread does not disturb another. A save and its restore must therefore happen on the same
 * thread.
 */
#include "AppKit/GraphicsContext.h"

#include "CoreGraphics/Context.h"

#include <vector>

namespace ns {

namespace {
thread_local std::shared_ptr<GraphicsContext> currentContext;
thread_local std::vector<std::shared_ptr<GraphicsContext>> savedContexts;
} // namespace

std::shared_ptr<GraphicsContext> GraphicsContext::make(std::shared_ptr<cg::Context> context, bool flipped) {
    if (!context) return nullptr;
    return std::make_shared<GraphicsContext>(std::move(context), flipped);
}

void GraphicsContext::saveGraphicsState() { context_->saveGState(); }
void GraphicsContext::restoreGraphicsState() { context_->restoreGState(); }
void GraphicsContext::flushGraphics() { context_->flush(); }

std::shared_ptr<GraphicsContext> GraphicsContext::current() { return currentContext; }
void GraphicsContext::setCurrent(std::shared_ptr<GraphicsContext> c) { currentContext = std::move(c); }

void GraphicsContext::saveGraphicsStateOfCurrent() {
    // A null current context is pushed too, so that the matching restore pops the right entry.
    savedContexts.push_back(currentContext);
    if (currentContext) currentContext->saveGraphicsState();
}

void GraphicsContext::restoreGraphicsStateOfCurrent() {
    if (savedContexts.empty()) return;
    auto c = savedContexts.back();
    savedContexts.pop_back();
    // The state is restored on the context that was saved, not on whichever one is current now.
    if (c) c->restoreGraphicsState();
    currentContext = std::move(c);
}

} // namespace ns
