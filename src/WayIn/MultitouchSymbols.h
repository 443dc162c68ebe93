#pragma once
// The eight functions of the private multitouch framework, bound by name once per process,
// all or none: with the framework or any one symbol missing every pointer is null and the
// trackpad features count as unavailable.

#include <cstdint>

namespace corvane {

struct MultitouchSymbols {
    using Device = void*;
    using FrameCallback = int (*)(Device device, const void* touches, std::int32_t count, double timestamp,
                                  std::int32_t frame);

    void* (*createList)() = nullptr;
    void (*registerCallback)(Device, FrameCallback) = nullptr;
    void (*unregisterCallback)(Device, FrameCallback) = nullptr;
    std::int32_t (*start)(Device, std::int32_t) = nullptr;
    void (*stop)(Device) = nullptr;
    bool (*isRunning)(Device) = nullptr;
    std::uint32_t (*service)(Device) = nullptr;
    std::int32_t (*sensorDimensions)(Device, std::int32_t*, std::int32_t*) = nullptr;
    // Frees a device list; optional (without it a list is kept, not freed).
    void (*releaseList)(void*) = nullptr;

    bool isLoaded() const { return createList != nullptr; }

    static constexpr const char* frameworkPath =
        "/System/Library/PrivateFrameworks/MultitouchSupport.framework/MultitouchSupport";

    // The process-wide binding, made on first use (thread-safe) and kept for good.
    static const MultitouchSymbols& loaded();
};

// Opens the framework and looks the eight symbols up; never fails loudly.
MultitouchSymbols loadMultitouchSymbols();

} // namespace corvane
