#pragma once
// What the system shows as the desktop of each screen, turned into pictures ready for a layer:
// the desktop record of each screen (cached per display, re-read when the wallpaper store
// changes), keyed picture requests that answer at once with a cached picture, "pending" (a load
// runs off the main thread and the caller's action runs when it ends) or "unavailable", captures
// of the window server's wallpaper window, and the re-showing of every backdrop view when the
// store, the Space or the screens change. A picture stays cached only while some backdrop view
// shows it.
//
// Below that: the reading of the system wallpaper store and the pure picture steps (decoding a
// still picture or a video's first frame, cropped and scaled as the layer's gravity would show
// it, into a new surface, and the pixel tests that judge a window capture).
//
// Everything but the picture steps and the capture belongs to the main thread; those two run on
// any thread (they touch only their arguments and the window server).

#include "AppKit/Screen.h"
#include "AppKit/Workspace.h"
#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Image.h"
#include "CoreGraphics/Rect.h"
#include "Foundation/URL.h"
#include "Foundation/Value.h"
#include "IOSurface/Surface.h"
#include "ImageIO/ImageSource.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {
class DesktopBackdropView;
}

namespace corvane::DesktopPictures {

// A picture drawn over the memory of a surface kept beside it.
struct Held {
    std::shared_ptr<cg::Image> image;
    std::shared_ptr<io::Surface> surface;
};

// The desktop of one screen.
struct Desktop {
    std::optional<ns::URL> aerial;  // the aerial video the wallpaper store names
    std::optional<ns::URL> url;     // what to show: the aerial, else the workspace's picture
    ns::DesktopImageOptions options;
    double asked = 0;               // media time of the read
    std::optional<ns::Date> store;  // the store file's date at the read
};

// The answer of a picture request.
struct Lookup {
    enum class Kind { picture, pending, unavailable };
    Kind kind = Kind::unavailable;
    std::shared_ptr<cg::Image> image;

    static Lookup of(std::shared_ptr<cg::Image> image) { return {Kind::picture, std::move(image)}; }
    static Lookup pending() { return {Kind::pending, nullptr}; }
    static Lookup unavailable() { return {Kind::unavailable, nullptr}; }
};

// The desktop record of the screen, from the cache while the store is unchanged (with a
// shuffling store or `force`, at most 0.1 s old).
Desktop desktop(const ns::Screen& screen, bool force);
Lookup picture(const ns::URL& url, std::string_view gravity, double width, double height, std::function<void()> onReady);
Lookup videoFrame(const ns::URL& url, double width, double height, std::function<void()> onReady);
Lookup windowPicture(const ns::Screen& screen, bool force, double width, double height, std::function<void()> onReady);
// The surface held with a cached picture; null when the picture is not held.
std::shared_ptr<io::Surface> surface(const cg::Image& picture);
std::string gravity(const ns::DesktopImageOptions& options);
bool isDark();
// Pictures in the user's private folders, or on other volumes, are never decoded.
bool isProtectedLocation(const ns::URL& url);
// Forgets the desktop records and re-shows every view 0.25, 1 and 2.5 s later.
void invalidate();
void refreshViews();
// Lets go of every picture no backdrop view shows.
void trim();
std::vector<std::shared_ptr<DesktopBackdropView>> views();
void addView(const std::shared_ptr<DesktopBackdropView>& view);
void forgetPictures();
// Watches the store file, the active Space and the screen parameters (once; a stopped store
// watch is made again).
void watchChanges();

// Diagnostics.
int desktopReads();
// Loads and captures running now.
std::size_t loadsRunning();
int windowLoads();
int uniformWindows();
// Back to a fresh process's state (tests).
void resetForTesting();

// Wallpaper-window captures.
struct Capture {
    enum class Kind { captured, unchanged, missed };
    Kind kind = Kind::missed;
    std::optional<Held> held;
    bool uniform = false;
};

// "wallpaperWindow" at 0.5 or more, read once per process.
bool usesWallpaperWindow();
Capture captureWindowPicture(std::uint32_t display, bool sharp, const std::optional<Held>& previous, double width);
void finishWindow(Capture capture, const std::string& key);
void scheduleWindowRetries();

// The wallpaper store ---------------------------------------------------------------------

// "Library/Application Support/com.apple.wallpaper/Store/Index.plist" below the home folder,
// worked out once (resetStoreForTesting forgets it).
std::string storePath();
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
// Forgets the last shuffle verdict and the store's folder (tests).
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
