// libFuzzer over the update feed's reader: any bytes give items or an error, never a crash,
// and every item kept is one the updater can act on.

#include "Updater/Feed.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto parsed = upd::Feed::parse(bytes);
    if (!parsed.error.empty() && !parsed.items.empty())
        std::abort();
    for (const auto& item : parsed.items) {
        if (item.versionString.empty())
            std::abort();
        if (item.informationOnly)
            continue;
        const bool hex = item.sha256.size() == 64 &&
                         std::all_of(item.sha256.begin(), item.sha256.end(), [](unsigned char c) { return std::isxdigit(c) && !std::isupper(c); });
        if (item.fileURL.empty() || item.contentLength == 0 || !hex)
            std::abort();
    }
    // The order of builds is a total one: swapping the sides turns the answer round.
    for (std::size_t i = 0; i + 1 < parsed.items.size() && i < 16; ++i) {
        const auto& a = parsed.items[i].versionString;
        const auto& b = parsed.items[i + 1].versionString;
        if (upd::Feed::compareVersions(a, b) != -upd::Feed::compareVersions(b, a))
            std::abort();
    }
    if (const auto best = upd::Feed::best(parsed.items, "1", {26, 0, 0}))
        if (upd::Feed::compareVersions(best->versionString, "1") <= 0)
            std::abort();
    return 0;
}
