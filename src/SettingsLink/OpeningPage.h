#pragma once
// The page of apps and folders the launcher opens on, with its index and the page count, as the
// settings application's preview draws it.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Foundation/Value.h"

namespace corvane {

struct OpeningPage {
    struct App {
        std::string path;  // the application's bundle path
        std::string name;
        bool isNew = false;
        friend bool operator==(const App&, const App&) = default;
    };
    struct Folder {
        std::string id;
        std::string name;
        std::vector<std::string> apps;  // bundle paths, in order
        friend bool operator==(const Folder&, const Folder&) = default;
    };
    using Slot = std::variant<App, Folder>;

    // An absent slot is an empty place on the page.
    std::vector<std::optional<Slot>> slots;
    std::int64_t page = 0;
    std::int64_t count = 0;

    // No result when "count" is not an integer in 1...10000, "page" not one in 0...count-1,
    // "slots" not a list of at most 256 elements, or any element neither an empty dictionary,
    // an app nor a folder: one bad slot discards the whole page.
    static std::optional<OpeningPage> fromDictionary(const ns::Value::Dictionary& dictionary);
    // Written as the fields hold, without validation.
    ns::Value::Dictionary dictionary() const;

    friend bool operator==(const OpeningPage&, const OpeningPage&) = default;
};

} // namespace corvane
