#pragma once
// The drawing destination of AppKit drawing (NSGraphicsContext): a cg::Context with a flipped
// flag, and the per-thread current-context stack that draw methods draw into.

#include <memory>

namespace cg { class Context; }

namespace ns {

class GraphicsContext final {
public:
    static std::shared_ptr<GraphicsContext> make(std::shared_ptr<cg::Context> context, bool flipped);

    cg::Context& cgContext() const { return *context_; }
    const std::shared_ptr<cg::Context>& sharedCGContext() const { return context_; }
    bool isFlipped() const { return flipped_; }
    void saveGraphicsState();
    void restoreGraphicsState();
    void flushGraphics();
    bool isDrawingToScreen() const { return false; }

    // The current context of the calling thread; null when none.
    static std::shared_ptr<GraphicsContext> current();
    static void setCurrent(std::shared_ptr<GraphicsContext> c);
    // Push and pop the current context (and its graphics state).
    static void saveGraphicsStateOfCurrent();
    static void restoreGraphicsStateOfCurrent();

    // Runs `body` with `c` current, restoring the previous current context afterwards.
    template <class F>
    static void with(std::shared_ptr<GraphicsContext> c, F&& body) {
        auto before = current();
        setCurrent(std::move(c));
        struct Restore { std::shared_ptr<GraphicsContext> b; ~Restore() { setCurrent(std::move(b)); } } r{std::move(before)};
        body();
    }

    GraphicsContext(std::shared_ptr<cg::Context> c, bool flipped) : context_(std::move(c)), flipped_(flipped) {}

private:
    std::shared_ptr<cg::Context> context_;
    bool flipped_;
};

} // namespace ns
