#pragma once
// What the system shows as the desktop of each screen, turned into pictures ready for a layer.
// This part holds the reading of the system wallpaper store (is the wallpaper an aerial video,
// does anything shuffle, when did the store change) and the pure picture steps: decoding a
// still picture or a video's first frame, cropped and scaled as the layer's gravity would show
// it, into a new surface, and the pixel tests that judge a window capture.
//
// The store readers run on the main thread; the picture steps on any thread (they touch only
// their arguments).

#include "AppKit/Screen.h"
#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Image.h"
#include "CoreGraphics/Rect.h"
#include "Foundation/URL.h"
#include "Foundation/Value.h"
#include "IOSurface/Surface.h"
#include "ImageIO/ImageSource.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::DesktopPictures {

// A picture drawn over the memory of a surface kept beside it.
struct Held {
    std::shared_ptr<cg::Image> image;
    std::shared_ptr<io::Surface> surface;
};

// The wallpaper store ---------------------------------------------------------------------

// "Library/Application Support/com.apple.wallpaper/Store/Index.plist" below the home folder,
// worked out once.
const std::string& storePath();
// The aerial video file the store names for the screen; absent for every other wallpaper and
// for an asset id that is no plain file name.
std::optional<ns::URL> readWallpaperStore(const ns::Screen& screen);
std::optional<ns::URL> readWallpaperStore(const ns::Value& store, const std::optional<std::string>& displayUUID);
std::optional<ns::Date> storeDate();
// Whether anything in the store shuffles; the file is read once per store date.
bool shuffles(const std::optional<ns::Date>& storeDate);
bool hasShuffle(const ns::Value& value);
bool storeChanged(const std::optional<ns::Date>& since);
// How many times `shuffles` read the store file (tests).
int shuffleReads();
// Forgets the last shuffle verdict (tests).
void resetStoreForTesting();

// Picture steps -----------------------------------------------------------------------------

// A crop in unit coordinates of the source (y from the top edge) and a scale of at most 1 from
// source pixels to target pixels.
struct Placement {
    cg::Rect crop{0, 0, 1, 1};
    double scale = 1;
    friend bool operator==(const Placement&, const Placement&) = default;
};

Placement placement(cg::Size source, cg::Size target, std::string_view gravity);
std::optional<std::size_t> variantIndex(const cg::ImageSource& source, bool dark);
std::optional<cg::Size> pixelSize(const cg::ImageSource& source, std::size_t index);
std::optional<Held> loadPicture(const ns::URL& url, bool dark, std::string_view gravity, double width, double height);
// Waits for the frame.
std::optional<Held> loadVideoFrame(const ns::URL& url, double width, double height);
std::optional<Held> copyToSurface(const cg::Image& image, std::shared_ptr<const cg::ColorSpace> space, bool opaque,
                                  const cg::Rect& crop, double scale);

bool isUniform(io::Surface& surface, int tolerance);
bool isClear(io::Surface& surface);
bool sameContents(io::Surface& a, io::Surface& b);

} // namespace corvane::DesktopPictures
