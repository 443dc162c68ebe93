#include "Menus/CorvaneLinks.h"

#include <string>

namespace corvane::CorvaneLinks {

namespace {
// The texts are fixed and well formed, so parsing cannot fail; an empty URL would only open
// nothing.
ns::URL parsed(const std::string& text) { return ns::URL::string(text).value_or(ns::URL()); }
} // namespace

const ns::URL& mail() {
    static const ns::URL url = parsed(std::string("mailto:") + supportAddress + "?subject=Corvane");
    return url;
}
const ns::URL& community() {
    static const ns::URL url = parsed("https://discord.gg/velk");
    return url;
}
const ns::URL& releaseNotes() {
    static const ns::URL url = parsed("https://velk.gg/corvane/changelog");
    return url;
}
const ns::URL& privacy() {
    static const ns::URL url = parsed("https://velk.gg/corvane/privacy");
    return url;
}
const ns::URL& maker() {
    static const ns::URL url = parsed("https://velk.gg");
    return url;
}
const ns::URL& social() {
    static const ns::URL url = parsed("https://x.com/velkgg");
    return url;
}

} // namespace corvane::CorvaneLinks
