/*
 * Keeps posted notifications in one list shared by the whole process, in posting order, until
 * resetForTesting empties it.
 */
#include "AppKit/Accessibility.h"

#include "Dispatch/MainLoop.h"

namespace ns {

namespace {
std::vector<Accessibility::Posted>& log() {
    static std::vector<Accessibility::Posted> posted;
    return posted;
}
} // namespace

void Accessibility::post(const std::shared_ptr<objc::Object>& element, std::string notification,
                         std::optional<Value::Dictionary> userInfo) {
    dispatch::assertMain();
    log().push_back({element, std::move(notification), std::move(userInfo)});
}

const std::vector<Accessibility::Posted>& Accessibility::posted() { return log(); }

std::size_t Accessibility::count(std::string_view notification, const std::shared_ptr<objc::Object>& element) {
    std::size_t n = 0;
    // An entry whose element has been destroyed locks to null, so it still counts when no element
    // is given but matches no particular one.
    for (const auto& p : log())
        if (p.notification == notification && (!element || p.element.lock() == element)) ++n;
    return n;
}

void Accessibility::resetForTesting() { log().clear(); }

} // namespace ns
