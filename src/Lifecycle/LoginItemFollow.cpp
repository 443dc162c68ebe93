#include "Lifecycle/LoginItemFollow.h"

namespace corvane::LoginItemFollow {

bool moved(const std::optional<std::string>& recorded, const std::string& current)
{
    return !recorded || *recorded != current;
}

std::optional<std::string> follow(const std::string& current, LoginItemService& item)
{
    if (!item.isRegistered())
        return current;
    // A failed unregister leaves the old registration in place; registering again on top of it
    // could leave two.
    if (!item.unregister())
        return std::nullopt;
    if (!item.register_())
        (void)item.register_();  // the final isRegistered decides
    if (item.isRegistered())
        return current;
    return std::nullopt;
}

} // namespace corvane::LoginItemFollow
