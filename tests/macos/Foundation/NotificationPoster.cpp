// Usage: FoundationNotificationPoster <name> <object|--no-object> <--user-info|--empty-user-info|--no-user-info>
// Posts one distributed notification and exits 0, or 2 without a session bus.

#include "Foundation/DistributedNotificationCenter.h"

#include "NotificationPayload.h"

#include <string>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 64;
    auto& center = ns::DistributedNotificationCenter::defaultCenter();
    if (!center->isConnected())
        return 2;
    const std::string object = argv[2], info = argv[3];
    std::optional<ns::Value::Dictionary> userInfo;
    if (info == "--user-info")
        userInfo = corvane::test::notificationPayload();
    else if (info == "--empty-user-info")
        userInfo = ns::Value::Dictionary{};
    center->post(argv[1], object == "--no-object" ? std::nullopt : std::optional<std::string>(object), userInfo, true);
    return 0;
}
