#pragma once
// Accessibility notifications (NSAccessibility.post): what an element tells assistive readers
// changed, recorded in order so readers and tests can see it. Main thread only.

#include "Foundation/Value.h"
#include "ObjC/Object.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ns {

namespace accessibilitynotification {
inline constexpr const char* announcementRequested = "AXAnnouncementRequested";
inline constexpr const char* layoutChanged = "AXLayoutChanged";
inline constexpr const char* selectedChildrenChanged = "AXSelectedChildrenChanged";
inline constexpr const char* focusedUIElementChanged = "AXFocusedUIElementChanged";
inline constexpr const char* valueChanged = "AXValueChanged";
inline constexpr const char* titleChanged = "AXTitleChanged";
inline constexpr const char* rowCountChanged = "AXRowCountChanged";
inline constexpr const char* created = "AXCreated";
inline constexpr const char* elementDestroyed = "AXUIElementDestroyed";
} // namespace accessibilitynotification

// The user-info keys of an announcement, and the high priority.
namespace accessibilitykey {
inline constexpr const char* announcement = "AXAnnouncementKey";
inline constexpr const char* priority = "AXPriorityKey";
inline constexpr std::int64_t priorityHigh = 90;
} // namespace accessibilitykey

class Accessibility final {
public:
    struct Posted {
        std::weak_ptr<objc::Object> element;
        std::string notification;
        std::optional<Value::Dictionary> userInfo;
    };
    static void post(const std::shared_ptr<objc::Object>& element, std::string notification,
                     std::optional<Value::Dictionary> userInfo = std::nullopt);
    static const std::vector<Posted>& posted();
    // How many of one notification were posted for one element (any element when null).
    static std::size_t count(std::string_view notification, const std::shared_ptr<objc::Object>& element = nullptr);
    static void resetForTesting();
};

} // namespace ns
