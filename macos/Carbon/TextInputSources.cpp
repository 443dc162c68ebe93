/*
 * Hands out the current keyboard source according to a mutex-guarded, process-wide setting, and
 * reads a source's properties by key. setCurrent changes what the next copy call builds; sources
 * already handed out keep the layout they were made with.
 */
#include "Carbon/TextInputSources.h"

#include <mutex>

namespace tis {

namespace {
std::mutex lock;
testing::Current current = testing::Current::usANSI;  // guarded by lock
} // namespace

std::shared_ptr<InputSource> copyCurrentASCIICapableKeyboardLayoutInputSource() {
    testing::Current now;
    {
        // Copies the setting out so the source is built after the mutex is released.
        std::lock_guard guard(lock);
        now = current;
    }
    switch (now) {
    case testing::Current::usANSI:
        return std::make_shared<InputSource>("com.apple.keylayout.US", "U.S.", uc::usANSILayout());
    case testing::Current::noLayoutData:
        return std::make_shared<InputSource>("com.apple.keylayout.US", "U.S.", nullptr);
    case testing::Current::none:
        break;
    }
    return nullptr;
}

ns::Any getInputSourceProperty(const std::shared_ptr<InputSource>& source, std::string_view key) {
    if (!source) return {};
    if (key == propertyInputSourceID) return ns::Any(source->id());
    if (key == propertyLocalizedName) return ns::Any(source->localizedName());
    // A source without a layout falls through to the empty value, the same answer an unknown key
    // gets.
    if (key == propertyUnicodeKeyLayoutData && source->layout()) return ns::Any::of(source->layout());
    return {};
}

void testing::setCurrent(Current c) {
    std::lock_guard guard(lock);
    current = c;
}

} // namespace tis
