// libFuzzer over the wallpaper tables the backdrop reads from outside: the system wallpaper
// store (Index.plist, with each choice's nested configuration list) and a desktop picture's
// light/dark variant table (a base64 property list inside its XMP). Any bytes give an answer or
// nothing, never a crash; a video named by the store lies in the store's own videos folder.
// Seeds in fuzz-corpus/store: stores naming an aerial, a shuffle, a still picture's provider,
// broken configurations, and a PNG whose XMP carries a variant table.

#include "Backdrop/DesktopPictures.h"

#include "ImageIO/ImageSource.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace dp = corvane::DesktopPictures;
    const ns::Data bytes(data, data + size);
    if (const auto store = ns::plist::read(bytes)) {
        for (const auto& uuid : {std::optional<std::string>{}, std::optional<std::string>{"37D8832A-2D66-02CA-B9F7-8F30A301B230"}})
            if (const auto video = dp::readWallpaperStore(*store, uuid)) {
                const std::string path = video->path();
                if (path.find("/aerials/videos/") == std::string::npos || path.find("/../") != std::string::npos)
                    std::abort();
            }
        (void)dp::hasShuffle(*store);
        return 0;
    }
    if (const auto source = cg::ImageSource::make(bytes)) {
        for (const bool dark : {false, true})
            if (const auto index = dp::variantIndex(*source, dark); index && *index >= source->count())
                std::abort();
        (void)dp::pixelSize(*source, source->primaryImageIndex());
    }
    return 0;
}
