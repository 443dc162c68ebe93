/*
 * Builds two preset notices: blocked() leaves its side to be derived, 18 + 6 = 24, while
 * lowPower() must set 24 itself, as 14 + 6 would give 20.
 */
#include "Settings/SettingsInfo.h"

namespace corvane {

SettingsInfo SettingsInfo::blocked(std::string text, std::optional<Link> link) {
    SettingsInfo info("hand.raised.slash.fill", std::move(text), std::move(link));
    info.symbolSize = 18;
    return info;
}

SettingsInfo SettingsInfo::lowPower(std::string text, std::optional<Link> link) {
    SettingsInfo info("battery.25percent", std::move(text), std::move(link));
    info.symbolSize = 14;
    info.boxSide = 24;
    return info;
}

} // namespace corvane
