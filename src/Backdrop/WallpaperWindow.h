#pragma once
// Finds the window the window server draws a display's wallpaper into, in the platform's
// window list, and captures its contents through the window server's private capture call.
// Both run on any thread; the binding of the two private functions is made once per process.

#include "CoreGraphics/Image.h"
#include "CoreGraphics/Rect.h"
#include "Foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace corvane {

struct WindowServerCapture {
    using Connection = std::int32_t (*)();
    // (connection, window numbers, count, options) -> an array the caller owns, or null.
    using Capture = void* (*)(std::int32_t, const std::uint32_t*, std::int32_t, std::uint32_t);

    Connection connection = nullptr;
    Capture capture = nullptr;
    bool isBound() const { return connection && capture; }
};

// The pair of private functions, looked up once (newer names first); empty for the life of
// the process when either is missing.
WindowServerCapture windowServerCapture();
// Tests: the pair is looked up again on next use.
void forgetWindowServerCaptureForTesting();

// The first window in `list` below the normal layer, named "Wallpaper...", with a window
// number, covering at least 90 % of `display` (global screen coordinates).
std::optional<std::uint32_t> findWallpaperWindow(const ns::Value::Array& list, const cg::Rect& display);

// The window's current contents; `sharp` when the wanted picture is wider in pixels than the
// screen is in points.
std::shared_ptr<cg::Image> captureWallpaperWindow(std::uint32_t window, bool sharp);

} // namespace corvane
