/*
 * Opens the multitouch devices, passes their raw frames to the shared finger reader and pinch
 * recognizer, and delivers the results on the main thread. update decides whether to listen, from
 * the two wishes isOn_ and isReading_ and from the sleep, lock and session holds. Listening sets
 * up a registry watch and the devices; arrivals, removals and waking lead to a delayed rebuild
 * that closes and reopens the devices. The static frame callback has no object of its own, so its
 * results find the listening instance through the current slot, and pinches pass fire's last
 * checks before onTrigger.
 */
#include "WayIn/TrackpadPinch.h"

#include <atomic>
#include <cstring>

#include "CoreGraphics/WindowServer.h"
#include "Dispatch/MainLoop.h"
#include "Dispatch/Queue.h"
#include "Foundation/ProcessInfo.h"
#include "Private/MultitouchSupport/MultitouchSupport.h"  // the device list's layout only
#include "QuartzCore/MediaTime.h"
#include "WayIn/TouchRecord.h"
#include "WayIn/FingerReader.h"
#include "WayIn/PinchFeed.h"
#include "WayIn/PinchTuning.h"

namespace corvane {

namespace {

constexpr double arrivalRebuildDelay = 0.5;
constexpr double wakeRebuildDelay = 1.5;
constexpr PinchRecognizer::Surface fallbackSurface = PinchRecognizer::Surface::fallback();

// Set and read on the main thread only.
std::weak_ptr<TrackpadPinch>& currentSlot()
{
    static std::weak_ptr<TrackpadPinch> slot;
    return slot;
}

// The one flag the frame callback reads besides the reader and the recognizer; atomic in
// place of a lock of its own, so it can never be held together with theirs.
std::atomic<bool> passesOther{false};

PinchRecognizer::DeviceKey keyOf(MultitouchSymbols::Device device)
{
    return reinterpret_cast<PinchRecognizer::DeviceKey>(device);
}

} // namespace

// Without a session dictionary the screen counts as unlocked. A true lock flag decides first;
// otherwise a session that is not on the console counts as locked, so a user switched out in the
// background gets true as well.
bool isScreenLocked()
{
    const std::optional<ns::Value> session = cg::sessionCopyCurrentDictionary();
    if (!session || !session->isDictionary())
        return false;
    if (const ns::Value* locked = session->find("CGSSessionScreenIsLocked"); locked && locked->boolValue() == true)
        return true;
    if (const ns::Value* console = session->find("kCGSSessionOnConsoleKey"); console && console->isBool())
        return console->boolValue() == false;
    return false;
}

bool isTrackpadDevice(io::RegistryEntry entry)
{
    if (entry == 0)
        return false;
    if (const auto pairs = io::registryEntryCreateCFProperty(entry, "DeviceUsagePairs")) {
        const ns::Value::Array* list = pairs->arrayValue();
        bool allDictionaries = list != nullptr;
        if (list)
            for (const ns::Value& pair : *list)
                allDictionaries = allDictionaries && pair.isDictionary();
        // A well-formed list settles the answer, even an empty one, which gives false. The
        // four-finger property below is asked only when the list is missing or holds something
        // other than dictionaries.
        if (allDictionaries) {
            for (const ns::Value& pair : *list)
                if (pair["DeviceUsagePage"].integerValue() == 13 && pair["DeviceUsage"].integerValue() == 5)
                    return true;
            return false;
        }
    }
    const auto fourFinger = io::registryEntryCreateCFProperty(entry, "TrackpadFourFingerGestures");
    return fourFinger && fourFinger->boolValue() == true;
}

std::shared_ptr<TrackpadPinch> TrackpadPinch::make()
{
    return make(MultitouchSymbols::loaded());
}

std::shared_ptr<TrackpadPinch> TrackpadPinch::make(MultitouchSymbols binding)
{
    return std::make_shared<TrackpadPinch>(binding);
}

TrackpadPinch::TrackpadPinch(MultitouchSymbols binding) : binding_(binding) {}

TrackpadPinch::~TrackpadPinch()
{
    // Releasing the object leaves the devices running (only update stops them); the port, the
    // gates and our hold on the device list end here.
    if (watch_)
        watch_->stop();
    stopRegistryWatch();
    if (deviceList_ && binding_.releaseList)
        binding_.releaseList(deviceList_);
}

std::shared_ptr<TrackpadPinch> TrackpadPinch::current()
{
    return currentSlot().lock();
}

bool TrackpadPinch::passesOtherDevices()
{
    return passesOther.load();
}

void TrackpadPinch::setPassesOtherDevices(bool passes)
{
    passesOther.store(passes);
}

void TrackpadPinch::setIsOn(bool on)
{
    dispatch::assertMain();
    isOn_ = on;
    // Runs even when the value is unchanged, so switching on again retries a start that failed
    // earlier.
    update();
}

void TrackpadPinch::setIsReading(bool reading)
{
    dispatch::assertMain();
    if (reading == isReading_)
        return;
    const bool wasListening = isListening_;
    isReading_ = reading;
    update();
    // Which devices are opened depends on whether frames are wanted.
    if (wasListening && isListening_) {
        stopDevices();
        startDevices();
    }
}

std::vector<std::string> TrackpadPinch::holdReasons() const
{
    std::vector<std::string> reasons;
    if (asleep_)
        reasons.push_back("asleep");
    if (locked_)
        reasons.push_back("locked");
    if (sessionInactive_)
        reasons.push_back("session");
    return reasons;
}

// No value means that fingers are not being read, which differs from a reading with no finger
// down.
std::optional<FingersDown> TrackpadPinch::fingersDown() const
{
    if (!isListening_ || !isReading_ || trackpads_ < 1)
        return std::nullopt;
    return FingerReader::shared().fingersDown();
}

PinchRecognizer::Counts TrackpadPinch::counts() const
{
    return PinchRecognizer::shared().counts();
}

void TrackpadPinch::update()
{
    const bool wanted = isOn_ || isReading_;
    if (wanted) {
        if (!watch_) {
            // The gates report changes only, so a screen that is locked already has to be asked
            // about once, when they are made.
            locked_ = isScreenLocked();
            std::weak_ptr<TrackpadPinch> weak = weak_from_this();
            watch_ = PinchGates::make([weak](PinchGates::Change change) {
                if (auto self = weak.lock())
                    self->gateChanged(change);
            });
        }
        // The gates stay in place during a hold; without them the wake or unlock that ends it
        // would go unheard.
        if (holdReasons().empty()) {
            if (!isListening_)
                startListening();
            return;
        }
    } else if (watch_) {
        watch_->stop();
        watch_.reset();
        // With the gates gone nothing would clear these flags, and an old hold could block the
        // next start.
        asleep_ = locked_ = sessionInactive_ = false;
    }
    if (isListening_)
        stopListening();
}

void TrackpadPinch::startListening()
{
    if (!binding_.isLoaded()) {
        failures_.insert("unavailable");
        return;
    }
    isListening_ = true;
    // Set before the devices start, because frames reach the object only through this slot.
    // Listening stays true even if no device list can be made, so a later rebuild can try again.
    currentSlot() = weak_from_this();
    PinchRecognizer::shared().setTuning(PinchTuning::load());
    startRegistryWatch();
    startDevices();
}

void TrackpadPinch::stopListening()
{
    isListening_ = false;
    stopRegistryWatch();
    stopDevices();
    // Another instance may have taken the slot since, and its entry must stay.
    if (current().get() == this)
        currentSlot().reset();
}

// While a replay runs, the virtual hand device is added to the real surfaces, so a rebuild in the
// middle does not remove it from the recognizer.
std::map<PinchRecognizer::DeviceKey, PinchRecognizer::Surface> TrackpadPinch::recognizerSurfaces() const
{
    auto table = surfaces_;
    if (handIn_)
        table[handDevice] = fallbackSurface;
    return table;
}

void TrackpadPinch::startDevices()
{
    // An existing list means the devices are open; a second pass would overwrite the handle and
    // register the callbacks twice.
    if (deviceList_ || !binding_.isLoaded())
        return;
    void* listHandle = binding_.createList();
    if (!listHandle) {
        failures_.insert("no_device_list");
        return;
    }
    const auto* list = static_cast<const MTDeviceList*>(listHandle);

    surfaces_.clear();
    std::map<FingerReader::DeviceKey, FingerReader::Device> readers;
    std::vector<MultitouchSymbols::Device> candidates;
    long trackpadCount = 0;
    for (std::size_t i = 0; i < list->count; ++i) {
        MultitouchSymbols::Device device = list->devices[i];
        if (!device)
            continue;
        const bool trackpad = isTrackpadDevice(binding_.service(device));
        // Devices that are not trackpads are opened only for reading frames, and they never get a
        // recognizer surface.
        if (!trackpad && !isReading_)
            continue;
        std::int32_t w = 0, h = 0;
        PinchRecognizer::Surface size = fallbackSurface;
        // Dimensions are divided by 100, so 16000 by 11000 becomes 160 by 110. A failed call or a
        // value below 1 keeps the fallback, which avoids an empty surface.
        if (binding_.sensorDimensions(device, &w, &h) == 0 && w >= 1 && h >= 1)
            size = {float(w) / 100, float(h) / 100};
        const auto key = keyOf(device);
        if (trackpad) {
            surfaces_[key] = size;
            ++trackpadCount;
        }
        // The index counts the whole list, skipped devices included: if the first is skipped, the
        // next one carries 1.
        readers[key] = FingerReader::Device{long(i), trackpad, size.width, size.height};
        candidates.push_back(device);
    }
    // Both tables are filled before any device starts, so the first frame already finds its device
    // known.
    FingerReader::shared().setDevices(std::move(readers));
    PinchRecognizer::shared().setSurfaces(recognizerSurfaces());

    for (MultitouchSymbols::Device device : candidates) {
        binding_.registerCallback(device, &TrackpadPinch::frameCallback);
        if (binding_.start(device, 0) != 0) {
            // A device that fails to start loses its callback and stays out of running_, so
            // stopDevices does not touch it. The others carry on.
            binding_.unregisterCallback(device, &TrackpadPinch::frameCallback);
            failures_.insert("device_start_failed");
        } else {
            running_.push_back(device);
        }
    }
    // The list is held while its devices run and released in stopDevices or the destructor.
    deviceList_ = listHandle;
    devices_ = long(list->count);
    trackpads_ = trackpadCount;
    opens_ += 1;
}

void TrackpadPinch::stopDevices()
{
    if (binding_.isLoaded()) {
        for (MultitouchSymbols::Device device : running_) {
            // Callbacks go first, then the devices stop, and the list that supplied their handles
            // is released last.
            binding_.unregisterCallback(device, &TrackpadPinch::frameCallback);
            if (binding_.isRunning(device))
                binding_.stop(device);
        }
    }
    running_.clear();
    surfaces_.clear();
    // surfaces_ is empty by now, so the recognizer keeps at most the virtual device of a running
    // replay.
    PinchRecognizer::shared().setSurfaces(recognizerSurfaces());
    FingerReader::shared().setDevices({});
    if (deviceList_ && binding_.releaseList)
        binding_.releaseList(deviceList_);
    deviceList_ = nullptr;
    devices_ = 0;
    trackpads_ = 0;
}

void TrackpadPinch::startRegistryWatch()
{
    if (notifyPort_)
        return;
    notifyPort_ = io::notificationPortCreate(io::mainPortDefault);
    if (!notifyPort_)
        return;  // hot-plug is lost, quietly
    // Delivery on the main queue lets registryChanged use the slot and the rebuild flag without a
    // lock.
    io::notificationPortSetDispatchQueue(notifyPort_, dispatch::main());
    std::weak_ptr<TrackpadPinch> weak = weak_from_this();
    for (const char* type : {io::firstMatchNotification, io::terminatedNotification}) {
        io::Iterator iterator = 0;
        const io::KernReturn result = io::serviceAddMatchingNotification(
            notifyPort_, type, io::serviceMatching("AppleMultitouchDevice"),
            [weak](io::Iterator it) {
                if (auto self = weak.lock())
                    self->registryChanged(it);
                else
                    while (io::Object o = io::iteratorNext(it))
                        io::objectRelease(o);
            },
            &iterator);
        if (result != io::success) {
            // One failed registration leaves the other in place, so arrivals can still be noticed
            // without removals, or the reverse.
            failures_.insert("registry_watch_failed");
            continue;
        }
        // Draining arms the iterator; the devices present now are opened by startDevices.
        while (io::Object o = io::iteratorNext(iterator))
            io::objectRelease(o);
        iterators_.push_back(iterator);
    }
}

void TrackpadPinch::stopRegistryWatch()
{
    for (io::Iterator iterator : iterators_)
        io::objectRelease(iterator);
    iterators_.clear();
    if (notifyPort_) {
        io::notificationPortDestroy(notifyPort_);
        notifyPort_.reset();
    }
}

void TrackpadPinch::registryChanged(io::Iterator iterator)
{
    // The iterator must be emptied before it can notify again, and the objects it returns are ours
    // to release.
    while (io::Object o = io::iteratorNext(iterator))
        io::objectRelease(o);
    // One rebuild for a burst of arrivals and removals.
    if (auto listening = current(); listening && !listening->rebuildScheduled_)
        listening->scheduleRebuild(arrivalRebuildDelay);
}

void TrackpadPinch::scheduleRebuild(double delay)
{
    // Requests made while one is pending are dropped and its delay stands: arrivals at 0, 0.1 and
    // 0.3 s give one rebuild at 0.5 s.
    if (rebuildScheduled_)
        return;
    rebuildScheduled_ = true;
    std::weak_ptr<TrackpadPinch> weak = weak_from_this();
    dispatch::main().asyncAfter(delay, [weak] {
        if (auto self = weak.lock())
            self->rebuild();
    });
}

void TrackpadPinch::rebuild()
{
    // Cleared even when nothing is rebuilt, or later requests would be dropped for good.
    rebuildScheduled_ = false;
    if (isListening_ && binding_.isLoaded()) {
        stopDevices();
        startDevices();
    }
}

void TrackpadPinch::gateChanged(PinchGates::Change change)
{
    switch (change) {
    case PinchGates::Change::sleep:
        asleep_ = true;
        break;
    case PinchGates::Change::wake:
        asleep_ = false;
        // update below may start listening at once; this later pass then reopens the devices after
        // the system has had time to wake. If another hold still applies by then, rebuild does
        // nothing.
        scheduleRebuild(wakeRebuildDelay);
        break;
    case PinchGates::Change::sessionOut:
        sessionInactive_ = true;
        break;
    case PinchGates::Change::sessionIn:
        sessionInactive_ = false;
        break;
    case PinchGates::Change::locked:
        locked_ = true;
        break;
    case PinchGates::Change::unlocked:
        locked_ = false;
        break;
    }
    update();
}

// May run off the main thread, so it touches only the locked shared objects and the atomic flag,
// and leaves the rest to blocks on the main queue. Reader and recognizer each get the same raw
// records, so a frame that is not passed on can still complete a pinch.
int TrackpadPinch::frameCallback(MultitouchSymbols::Device device, const void* touches, std::int32_t count,
                                 double timestamp, std::int32_t)
{
    if (!device)
        return 0;
    const auto key = keyOf(device);
    const double uptime = ns::ProcessInfo::processInfo().systemUptime();
    // Each shared object's lock is taken and released in turn, never two at once.
    if (std::optional<FingerFrame> frame = FingerReader::shared().read(key, touches, count, timestamp, uptime);
        frame && (frame->trackpad || passesOtherDevices())) {
        dispatch::main().async([frame = std::move(*frame)] {
            // Looked up when the block runs: the listening object may have changed or stopped
            // reading since the frame was queued.
            auto self = current();
            if (self && self->isReading_ && self->onFrame)
                self->onFrame(frame);
        });
    }
    if (const std::optional<PinchKind> kind = PinchRecognizer::shared().observe(key, touches, count, timestamp)) {
        dispatch::main().async([kind = *kind] {
            if (auto self = current())
                self->fire(kind);
        });
    }
    return 0;
}

void TrackpadPinch::fire(PinchKind kind)
{
    dispatch::assertMain();
    // The pinch was queued earlier, so the switch or a hold may have changed before this runs.
    if (!isOn_ || !isListening_ || !holdReasons().empty())
        return;
    const double now = ca::currentMediaTime();
    // Asked directly as well, since locked_ changes only when a gate notice has been handled.
    if (isScreenLocked()) {
        held_ += 1;
        lastHeld_ = "locked";
    } else if (now - lastFire_ + 1e-9 >= refractory) {  // times a whole 0.3 s apart count as 0.3
        // Only a pinch that goes through moves lastFire_. After one at 10.0 s, another at 10.2 is
        // held and one at 10.3 fires, because the held one does not extend the wait.
        lastFire_ = now;
        fires_[std::string(rawValue(kind))] += 1;
        if (onTrigger)
            onTrigger(kind);
    } else {
        held_ += 1;
        lastHeld_ = "refractory";
    }
}

bool TrackpadPinch::replay(const std::vector<std::vector<PinchTouch>>& frames, long repeats, double interval,
                           std::function<void(std::vector<double>)> completion)
{
    dispatch::assertMain();
    // Only one replay at a time: the flag and the virtual device are shared, and the first to end
    // would take them from the other.
    if (!isListening_ || handIn_)
        return false;
    handIn_ = true;
    // Every device starts a fresh gesture, the virtual one among them.
    PinchRecognizer::shared().setSurfaces(recognizerSurfaces());

    std::vector<PinchFeed::Frame> raw;
    raw.reserve(frames.size());
    for (const auto& touches : frames) {
        // The offsets must match those TouchRecord::at reads. Bytes not written stay zero, so the
        // size field reads as 0.
        std::vector<unsigned char> bytes(touches.size() * TouchRecord::size, 0);
        for (std::size_t k = 0; k < touches.size(); ++k) {
            unsigned char* record = bytes.data() + k * TouchRecord::size;
            std::memcpy(record + 16, &touches[k].id, 4);
            std::memcpy(record + 20, &touches[k].state, 4);
            std::memcpy(record + 32, &touches[k].x, 4);
            std::memcpy(record + 36, &touches[k].y, 4);
        }
        raw.emplace_back(std::move(bytes), std::int32_t(touches.size()));
    }

    std::weak_ptr<TrackpadPinch> weak = weak_from_this();
    auto feed = PinchFeed::make(std::move(raw), repeats < 1 ? 1 : repeats, interval);
    feed->start([weak, completion = std::move(completion)](std::vector<double> times) {
        // If the object is gone its state is left alone, but the completion still gets the times.
        // Otherwise the virtual device leaves the recognizer and another replay may start.
        if (auto self = weak.lock()) {
            self->handIn_ = false;
            PinchRecognizer::shared().setSurfaces(self->surfaces_);
        }
        if (completion)
            completion(std::move(times));
    });
    return true;
}

} // namespace corvane
