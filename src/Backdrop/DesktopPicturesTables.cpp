/*
 * Turns property lists and image properties from outside into a few plain answers: the video a
 * wallpaper store names, whether it shuffles, which image of a picture file suits dark or light,
 * and how large an image is once upright. The input may have any shape, so each step checks the
 * kind of the value before going deeper and answers with nothing when it does not fit. The store's
 * folder is the one piece of shared state, and the video's path is built on it.
 */
#include "Backdrop/DesktopPictures.h"
#include "Backdrop/DesktopPicturesState.h"

#include "Foundation/DataEncoding.h"
#include "Foundation/FileManager.h"
#include "Platform/OnceKept.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

// The tables that come from outside, read without a window, screen or queue: the system
// wallpaper store and a desktop picture's variant table. The store's fuzzer links only these.

namespace corvane::DesktopPictures {

namespace {

constexpr std::string_view storeFolder = "Library/Application Support/com.apple.wallpaper";

// The asset id goes into a path: only a plain file name names a video.
bool isPlainName(const std::string& id)
{
    // The length-counted string may hold a zero byte, at which a C file call would end the path
    // early and see another name than the one checked here.
    return !id.empty() && id.find('/') == std::string::npos && id != "." && id != ".." &&
           id.find('\0') == std::string::npos;
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    // The length is compared first because the unsigned subtraction would wrap around for a text
    // shorter than the suffix.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string lowercase(std::string text)
{
    // The character is taken as unsigned because tolower is undefined for negative values, which a
    // plain char can hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::optional<double> positiveNumber(const ns::Value& properties, std::string_view key)
{
    const ns::Value* v = properties.find(key);
    const auto n = v ? v->numberAsDouble() : std::nullopt;
    // Written as a negated comparison so that a NaN is refused together with zero and negative
    // numbers.
    if (!n || !(*n > 0))
        return std::nullopt;
    return n;
}

} // namespace

namespace {

// The store's folder, worked out once (tests forget it with the store's other state); read
// from more than one thread.
OnceKept<std::string>& storeFolderState()
{
    // Allocated and never deleted, so no destructor runs at exit while another thread may still be
    // reading the path.
    static auto* const kept = new OnceKept<std::string>;
    return *kept;
}

} // namespace

std::string detail::storeFolderPath()
{
    return storeFolderState().get([] {
        return ns::FileManager::defaultManager().homeDirectoryForCurrentUser().appendingPathComponent(storeFolder, true).path();
    });
}

void detail::forgetStoreFolder() { storeFolderState().forget(); }

std::optional<ns::URL> readWallpaperStore(const ns::Value& root, const std::optional<std::string>& uuid)
{
    if (!root.isDictionary())
        return std::nullopt;
    // The order is the precedence: the display's own entry, then AllSpacesAndDisplays, then
    // SystemDefault. Without a uuid, or with one the store does not list, only the last two are
    // tried.
    std::vector<const ns::Value*> candidates;
    if (uuid)
        if (const auto* displays = root.find("Displays"); displays && displays->isDictionary())
            if (const auto* entry = displays->find(*uuid); entry && entry->isDictionary())
                candidates.push_back(entry);
    for (const char* key : {"AllSpacesAndDisplays", "SystemDefault"})
        if (const auto* entry = root.find(key); entry && entry->isDictionary())
            candidates.push_back(entry);

    for (const ns::Value* candidate : candidates) {
        const ns::Value* side = candidate->find("Linked");
        // Linked wins over Desktop when both are dictionaries. A candidate with neither, or with
        // no usable first choice, is passed over for the next one.
        if (!side || !side->isDictionary())
            side = candidate->find("Desktop");
        if (!side || !side->isDictionary())
            continue;
        const ns::Value* content = side->find("Content");
        if (!content || !content->isDictionary())
            continue;
        const ns::Value* choices = content->find("Choices");
        const auto* list = choices ? choices->arrayValue() : nullptr;
        if (!list || list->empty() || !list->front().isDictionary())
            continue;
        const ns::Value& choice = list->front();
        const std::string* provider = choice["Provider"].stringValue();
        if (!provider)
            continue;
        // The first candidate with a provider decides.
        if (!endsWith(*provider, ".aerials"))
            return std::nullopt;
        // From the provider on, a failure ends the search instead of moving to the next candidate.
        // A display entry with an unreadable configuration therefore gives no video, even if
        // SystemDefault names one.
        const ns::Data* configuration = choice["Configuration"].dataValue();
        if (!configuration)
            return std::nullopt;
        // The configuration is a property list of its own, stored as bytes inside the outer one,
        // so it needs a second parse.
        const auto nested = ns::plist::read(*configuration);
        if (!nested || !nested->isDictionary())
            return std::nullopt;
        const std::string* asset = (*nested)["assetID"].stringValue();
        if (!asset || !isPlainName(*asset))
            return std::nullopt;
        const std::string path = detail::storeFolderPath() + "/aerials/videos/" + *asset + ".mov";
        // The store can name a video that is not on the disk, so the file's presence is checked
        // before a URL is given out.
        if (!ns::FileManager::defaultManager().fileExists(path))
            return std::nullopt;
        return ns::URL::fileURL(path, false);
    }
    return std::nullopt;
}

// Searches depth first through dictionaries and arrays and stops at the first hit. Data values are
// not opened, so a property list stored as bytes, such as a choice's configuration, is not
// searched.
bool hasShuffle(const ns::Value& value)
{
    if (const auto* dict = value.dictionaryValue()) {
        for (const auto& [key, entry] : *dict) {
            if (key == "Shuffle") {
                if (const std::string* text = entry.stringValue()) {
                    // An empty text or the keyed archiver's "$null" mark means no shuffle is set.
                    // A value of another kind counts by its presence, whatever it holds, unless it
                    // is null.
                    if (!text->empty() && *text != "$null")
                        return true;
                } else if (!entry.isNull()) {
                    return true;
                }
            }
            if (key == "Provider")
                if (const std::string* text = entry.stringValue(); text && lowercase(*text).find("shuffle") != std::string::npos)
                    return true;
            if (hasShuffle(entry))
                return true;
        }
        return false;
    }
    if (const auto* list = value.arrayValue()) {
        for (const auto& element : *list)
            if (hasShuffle(element))
                return true;
    }
    return false;
}

// The table sits in the first image's metadata as base64 text around a property list, with one
// image index under "d" and one under "l". Each layer that is missing or unreadable gives no
// index, and a file with a single image has nothing to choose from.
std::optional<std::size_t> variantIndex(const cg::ImageSource& source, bool dark)
{
    const std::size_t count = source.count();
    if (count < 2)
        return std::nullopt;
    const auto metadata = source.copyMetadataAtIndex(0);
    if (!metadata)
        return std::nullopt;
    const auto text = metadata->copyStringValue("apple_desktop:apr");
    if (!text)
        return std::nullopt;
    const auto bytes = ns::base64Decode(*text);
    if (!bytes)
        return std::nullopt;
    const auto table = ns::plist::read(*bytes);
    const auto* dict = table ? table->dictionaryValue() : nullptr;
    if (!dict || dict->empty())
        return std::nullopt;
    const ns::Value* entry = table->find(dark ? "d" : "l");
    if (!entry)
        return std::nullopt;
    const auto n = entry->numberAsDouble();
    // The range is checked on the double, because casting a negative, NaN or too large value to an
    // unsigned integer is undefined. With two images, 1 is accepted and 2 is refused.
    if (!n || !std::isfinite(*n) || *n < 0 || *n >= static_cast<double>(count))
        return std::nullopt;
    return static_cast<std::size_t>(*n);
}

std::optional<cg::Size> pixelSize(const cg::ImageSource& source, std::size_t index)
{
    const ns::Value properties = source.copyPropertiesAtIndex(index);
    const auto width = positiveNumber(properties, cg::imageproperty::pixelWidth);
    const auto height = positiveNumber(properties, cg::imageproperty::pixelHeight);
    if (!width || !height)
        return std::nullopt;
    // Orientations 5 to 8 are turned by a quarter.
    if (const ns::Value* o = properties.find(cg::imageproperty::orientation))
        if (const auto turn = o->numberAsDouble(); turn && *turn > 4)
            return cg::Size{*height, *width};
    return cg::Size{*width, *height};
}

} // namespace corvane::DesktopPictures
