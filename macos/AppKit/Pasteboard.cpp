/*
 * Keeps a process-wide registry of pasteboards and services by name, plus the text each pasteboard
 * holds by type. Two levels of locking are used: the registry mutex covers the name maps, while a
 * pasteboard's own mutex covers its contents and change count. Services are copied out of the
 * registry and run with no lock held.
 */
#include "AppKit/Pasteboard.h"

#include <atomic>
#include <cstdint>

namespace ns {

namespace {

struct Registry {
    std::mutex mutex;  // guards both maps
    std::map<std::string, std::shared_ptr<Pasteboard>> pasteboards;
    std::map<std::string, Service> services;
};

// Never destroyed: services may be asked for from background queues while the process exits.
Registry& registry()
{
    static Registry* const r = new Registry();
    return *r;
}

// Decodes one sequence per pass: the lead byte gives the number of continuation bytes and the top
// bits, and each continuation byte adds six more. For E2 82 AC, extra is 2 and cp goes 0x2, 0x82,
// 0x20AC, which is at least 0x800 and so accepted. C0 80 decodes to 0, below 0x80, and is refused
// as overlong. Empty text is valid.
bool isUTF8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Checked before the continuation bytes are read, so a sequence cut off at the end of the
        // text is refused without reading past it.
        if (i + extra >= s.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto n = static_cast<unsigned char>(s[i + k]);
            if ((n & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (n & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point have no string form.
        static constexpr std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

Pasteboard::Pasteboard(std::string name) : name_(std::move(name)) {}

std::shared_ptr<Pasteboard> Pasteboard::general() { return withName("Apple CFPasteboard general"); }

std::shared_ptr<Pasteboard> Pasteboard::withName(const std::string& name)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Lookup and creation share one lock, so threads asking for the same new name get the same
    // object.
    auto& slot = r.pasteboards[name];
    if (!slot)
        slot = std::make_shared<Pasteboard>(name);
    return slot;
}

std::shared_ptr<Pasteboard> Pasteboard::withUniqueName()
{
    static std::atomic<unsigned long> serial{0};
    return withName("Apple CFPasteboard unique-" + std::to_string(++serial));
}

long Pasteboard::clearContents()
{
    std::lock_guard lock(mutex_);
    items_.clear();
    // The count rises here and not in setString, so writing text without clearing first leaves it
    // unchanged.
    return ++changeCount_;
}

long Pasteboard::changeCount() const
{
    std::lock_guard lock(mutex_);
    return changeCount_;
}

bool Pasteboard::setString(std::string_view text, const std::string& type)
{
    if (!isUTF8(text))
        return false;
    std::lock_guard lock(mutex_);
    items_[type] = std::string(text);
    return true;
}

std::optional<std::string> Pasteboard::string(const std::string& type) const
{
    std::lock_guard lock(mutex_);
    auto it = items_.find(type);
    if (it == items_.end())
        return std::nullopt;
    return it->second;
}

void Pasteboard::releaseGlobally()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.pasteboards.find(name_);
    // The name may by now belong to a newer pasteboard made after an earlier release; comparing
    // identity keeps this one from removing it.
    if (it != r.pasteboards.end() && it->second.get() == this)
        r.pasteboards.erase(it);
}

// An empty function is never stored, which is why performService can call what it finds without
// testing it.
void registerService(const std::string& name, Service service)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (service)
        r.services[name] = std::move(service);
    else
        r.services.erase(name);
}

bool performService(const std::string& name, Pasteboard& pasteboard)
{
    Service service;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.services.find(name);
        if (it == r.services.end())
            return false;
        service = it->second;
    }
    // Run outside the lock: a service may use pasteboards itself.
    return service(pasteboard);
}

void resetServicesForTesting()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.services.clear();
}

} // namespace ns
