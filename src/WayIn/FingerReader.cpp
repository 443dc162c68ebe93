/*
 * Turns raw touch records into contacts and decides which frames are passed on. read looks the
 * device up in the table given to setDevices, converts the records and updates two tallies. down_
 * holds the touching fingers of trackpads and feeds fingersDown, while counts_ holds all contacts
 * of a device, hovering ones included, and tells when a lift has to be reported.
 */
#include "WayIn/FingerReader.h"

#include <algorithm>
#include <cmath>

#include "WayIn/TouchRecord.h"

namespace corvane {

long FingerFrame::touchingCount() const
{
    return long(std::count_if(contacts.begin(), contacts.end(), [](const FingerContact& c) { return c.touching(); }));
}

FingerReader& FingerReader::shared()
{
    static FingerReader reader;
    return reader;
}

std::pair<std::vector<FingerContact>, bool> FingerReader::contacts(const void* records, std::int32_t count,
                                                                    float width, float height)
{
    if (!records || count < 1)
        return {{}, true};
    // Above the limit no record is read at all, so the list comes back empty and flagged.
    if (count > TouchRecord::maxRecords)
        return {{}, false};
    std::vector<FingerContact> result;
    bool plausible = true;
    for (std::int32_t i = 0; i < count; ++i) {
        const auto r = TouchRecord::at(records, i);
        if (TouchRecord::invalid(r.state) || !TouchRecord::plausible(r.x) || !TouchRecord::plausible(r.y)) {
            plausible = false;
            continue;
        }
        // Such a record is normal and is left out without clearing the plausible flag.
        if (TouchRecord::noContact(r.state))
            continue;
        // Positions are scaled by the surface size: x = 0.5 on a surface 160 mm wide becomes 80
        // mm.
        result.push_back({r.identifier, r.state, width * r.x, height * r.y, r.size});
    }
    return {std::move(result), plausible};
}

std::optional<FingerFrame> FingerReader::read(DeviceKey device, const void* records, std::int32_t count,
                                              double stamp, double uptime)
{
    std::lock_guard guard(lock_);
    const auto known = devices_.find(device);
    if (known == devices_.end())
        return std::nullopt;
    const Device& d = known->second;
    auto [found, plausible] = contacts(records, count, d.width, d.height);

    // This comes before the early return below, so even a dropped empty frame refreshes the count
    // and its time.
    if (d.trackpad) {
        down_[device] = long(std::count_if(found.begin(), found.end(), [](const FingerContact& c) { return c.touching(); }));
        last_ = uptime;
    }
    // A device without an entry starts at 0, so an empty first frame is dropped. Contact counts of
    // 2, 0, 0 give a frame, an empty frame, then nothing.
    long& previous = counts_[device];
    if (found.empty()) {
        const bool wasTouched = previous > 0;
        previous = 0;
        if (!wasTouched)
            return std::nullopt;
    } else {
        previous = long(found.size());
    }
    return FingerFrame{d.index, d.trackpad, uptime, stamp, std::move(found), plausible};
}

void FingerReader::setDevices(std::map<DeviceKey, Device> devices)
{
    std::lock_guard guard(lock_);
    devices_ = std::move(devices);
    // Without this, fingers last seen on a removed trackpad would stay in the sum for good.
    // Devices that remain keep their tallies.
    std::erase_if(down_, [&](const auto& entry) {
        const auto d = devices_.find(entry.first);
        return d == devices_.end() || !d->second.trackpad;
    });
    std::erase_if(counts_, [&](const auto& entry) { return !devices_.contains(entry.first); });
}

std::optional<FingersDown> FingerReader::fingersDown() const
{
    std::lock_guard guard(lock_);
    if (!std::isfinite(last_))
        return std::nullopt;
    long sum = 0;
    for (const auto& [key, down] : down_)
        sum += down;
    return FingersDown{sum, last_};
}

} // namespace corvane
