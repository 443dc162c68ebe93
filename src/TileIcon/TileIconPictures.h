#pragma once
// Where the pictures of the Dock-tile styles come from (the product's icon, the system
// launcher's icon, the classic picture file), and the picture a tile draws.

#include "Foundation/URL.h"

#include <optional>

namespace corvane {

struct TileIconPictures {
    // The system launcher's bundle identifier, and the base name of the classic picture (".icns").
    static constexpr const char* appsID = "com.apple.apps.launcher";
    static constexpr const char* yosemite = "LaunchpadYosemite";

    // The product's application bundle.
    ns::URL app;
    // The system launcher application; none when not installed.
    std::optional<ns::URL> apps;
    // The classic picture file; none when it does not exist.
    std::optional<ns::URL> rocket;

    // Finds the system launcher and the classic picture now; later changes go unnoticed.
    static TileIconPictures find(const ns::URL& productBundle);
};

// What a tile draws: an application's icon in the current icon style (or its dark theme), or a
// picture file unchanged.
struct TileIconPicture {
    enum class Kind { app, file };
    Kind kind = Kind::file;
    ns::URL url;
    bool isDark = false;  // only for `app`

    static TileIconPicture app(ns::URL url, bool dark) { return {Kind::app, std::move(url), dark}; }
    static TileIconPicture file(ns::URL url) { return {Kind::file, std::move(url), false}; }

    // Only a light app picture lets the Dock use icon services.
    bool isLight() const { return kind == Kind::app && !isDark; }

    friend bool operator==(const TileIconPicture& a, const TileIconPicture& b)
    {
        return a.kind == b.kind && a.url == b.url && (a.kind == Kind::file || a.isDark == b.isDark);
    }
};

} // namespace corvane
