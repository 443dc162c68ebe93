#pragma once
// The folder tile files of the Dock menu: empty files in DockMenuTiles beside DockMenu.plist
// whose resource fork holds a custom icon (one 32-pixel PNG) and whose Finder information marks
// it, each named by a digest of its picture's pixels so an unchanged picture keeps its file.
// The launcher writes them and removes the stale ones; the plug-in only shows them. Both calls
// are synchronous on the caller's thread.
//
// The two attributes live in "user." extended attributes, which Linux file systems cap at
// about one block per file: a picture whose icon does not fit gets no tile (the log line), and
// because the file is renamed into place only when complete, never a half-written one.

#include "CoreGraphics/Image.h"
#include "Foundation/URL.h"
#include "Foundation/Value.h"

#include <memory>
#include <optional>
#include <set>
#include <string>

namespace corvane {

struct DockMenuTiles {
    // The folder DockMenuTiles.
    ns::URL folder;

    // The edge in pixels of the pictures drawn for tiles; "ic11" is the 32-pixel PNG element.
    static constexpr int pixels = 32;

    // The folder beside `file` (the launcher passes DockMenu.plist's place).
    explicit DockMenuTiles(const ns::URL& besideFile);

    // The path of the picture's tile file, written when missing; none when there is no picture
    // or it has no pixels or cannot be encoded, or when writing fails (then logged).
    std::optional<std::string> path(const std::shared_ptr<const cg::Image>& picture) const;
    // Removes every tile file whose full path is not in `kept`; an empty set removes the folder.
    void keep(const std::set<std::string>& kept) const;

    // The file's parts, for tests and the writer: the 32 hexadecimal digits that name a tile,
    // the icon file with one "ic11" element, its resource fork and the Finder information.
    static std::string name(const ns::Data& pixelBytes);
    static ns::Data icns(const ns::Data& png);
    static ns::Data resourceFork(const ns::Data& icnsData);
    static ns::Data finderInfo();
};

} // namespace corvane
