#include "MultitouchSupport.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct MTDevice {
    int32_t width = 0;
    int32_t height = 0;
    bool trackpad = false;
    uint32_t service = 0;
    bool running = false;
    bool startFails = false;
    bool dimensionsFail = false;
    std::vector<MTContactCallbackFunction> callbacks;
};

namespace {

struct Frame {
    MTDeviceRef device;
    std::vector<unsigned char> records;
    int32_t count;
    double timestamp;
    int32_t number;
};

// One model per process: the devices and a delivery thread that calls the callbacks outside the
// lock, so a callback may call back into the library.
class Model {
public:
    static Model& shared()
    {
        // Never destroyed: the detached delivery thread waits on its condition until exit, and
        // destroying a condition variable with a waiter blocks the exiting process.
        static Model* const model = new Model();
        return *model;
    }

    std::mutex lock;
    std::vector<std::unique_ptr<MTDevice>> devices;  // guarded by lock
    uint32_t nextService = 0x1000;

    bool inject(MTDeviceRef device, const void* records, int32_t count, double timestamp)
    {
        std::unique_lock guard(lock);
        if (!device->running)
            return false;
        Frame frame{device, {}, count, timestamp, ++frameNumber_};
        if (records && count > 0)
            frame.records.assign(static_cast<const unsigned char*>(records),
                                 static_cast<const unsigned char*>(records) + size_t(count) * 96);
        queue_.push_back(std::move(frame));
        ensureThread();
        wake_.notify_all();
        return true;
    }

    void flush()
    {
        std::unique_lock guard(lock);
        idle_.wait(guard, [&] { return queue_.empty() && !delivering_; });
    }

    void reset()
    {
        // Wait and clear under one hold of the lock: a frame injected in between would
        // otherwise be delivered with a device that has just been freed.
        std::unique_lock guard(lock);
        idle_.wait(guard, [&] { return queue_.empty() && !delivering_; });
        devices.clear();
    }

private:
    // Exactly one delivery thread, so frames reach callbacks in the order they were injected (a
    // lift after its touches). A detached std::thread is no longer joinable, so it cannot itself
    // tell whether the thread was started.
    void ensureThread()
    {
        if (started_)
            return;
        started_ = true;
        std::thread([this] { deliver(); }).detach();
    }

    void deliver()
    {
        std::unique_lock guard(lock);
        for (;;) {
            wake_.wait(guard, [&] { return !queue_.empty(); });
            Frame frame = std::move(queue_.front());
            queue_.pop_front();
            const auto callbacks = frame.device->callbacks;
            delivering_ = true;
            guard.unlock();
            for (auto callback : callbacks)
                callback(frame.device, frame.records.empty() ? nullptr : frame.records.data(), frame.count,
                         frame.timestamp, frame.number);
            guard.lock();
            delivering_ = false;
            if (queue_.empty())
                idle_.notify_all();
        }
    }

    std::deque<Frame> queue_;
    std::condition_variable wake_, idle_;
    bool started_ = false;  // guarded by lock, as are the fields below
    bool delivering_ = false;
    int32_t frameNumber_ = 0;
};

} // namespace

extern "C" {

MTDeviceList* MTDeviceCreateList(void)
{
    auto& model = Model::shared();
    std::lock_guard guard(model.lock);
    auto* list = new MTDeviceList{model.devices.size(), nullptr};
    list->devices = new MTDeviceRef[list->count ? list->count : 1];
    for (size_t i = 0; i < list->count; ++i)
        list->devices[i] = model.devices[i].get();
    return list;
}

void MTDeviceListRelease(MTDeviceList* list)
{
    if (!list)
        return;
    delete[] list->devices;
    delete list;
}

void MTRegisterContactFrameCallback(MTDeviceRef device, MTContactCallbackFunction callback)
{
    std::lock_guard guard(Model::shared().lock);
    device->callbacks.push_back(callback);
}

void MTUnregisterContactFrameCallback(MTDeviceRef device, MTContactCallbackFunction callback)
{
    std::lock_guard guard(Model::shared().lock);
    std::erase(device->callbacks, callback);
}

int32_t MTDeviceStart(MTDeviceRef device, int32_t)
{
    std::lock_guard guard(Model::shared().lock);
    if (device->startFails)
        return -1;
    device->running = true;
    return 0;
}

void MTDeviceStop(MTDeviceRef device)
{
    std::lock_guard guard(Model::shared().lock);
    device->running = false;
}

bool MTDeviceIsRunning(MTDeviceRef device)
{
    std::lock_guard guard(Model::shared().lock);
    return device->running;
}

uint32_t MTDeviceGetService(MTDeviceRef device)
{
    std::lock_guard guard(Model::shared().lock);
    return device->service;
}

int32_t MTDeviceGetSensorSurfaceDimensions(MTDeviceRef device, int32_t* width, int32_t* height)
{
    std::lock_guard guard(Model::shared().lock);
    if (device->dimensionsFail)
        return -1;
    *width = device->width;
    *height = device->height;
    return 0;
}

MTDeviceRef MTTestAddDevice(int32_t widthHundredths, int32_t heightHundredths, bool trackpad)
{
    auto& model = Model::shared();
    std::lock_guard guard(model.lock);
    auto device = std::make_unique<MTDevice>();
    device->width = widthHundredths;
    device->height = heightHundredths;
    device->trackpad = trackpad;
    device->service = model.nextService++;
    model.devices.push_back(std::move(device));
    return model.devices.back().get();
}

bool MTTestDeviceIsTrackpad(MTDeviceRef device)
{
    return device->trackpad;
}

void MTTestSetDeviceService(MTDeviceRef device, uint32_t service)
{
    std::lock_guard guard(Model::shared().lock);
    device->service = service;
}

void MTTestSetDeviceStartFails(MTDeviceRef device, bool fails)
{
    std::lock_guard guard(Model::shared().lock);
    device->startFails = fails;
}

void MTTestSetDeviceDimensionsFail(MTDeviceRef device, bool fails)
{
    std::lock_guard guard(Model::shared().lock);
    device->dimensionsFail = fails;
}

bool MTTestInjectFrame(MTDeviceRef device, const void* records, int32_t count, double timestamp)
{
    return Model::shared().inject(device, records, count, timestamp);
}

void MTTestFlush(void)
{
    Model::shared().flush();
}

void MTTestReset(void)
{
    Model::shared().reset();
}

} // extern "C"
