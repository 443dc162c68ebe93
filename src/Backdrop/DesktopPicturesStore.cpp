#include "Backdrop/DesktopPictures.h"

#include "Dispatch/Dispatch.h"
#include "Foundation/FileManager.h"
#include "Platform/ScreenIdentity.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <optional>

namespace corvane::DesktopPictures {

namespace {

constexpr std::string_view storeFolder = "Library/Application Support/com.apple.wallpaper";

struct LastShuffle {
    std::optional<ns::Date> date;
    bool verdict = false;
};

std::optional<LastShuffle>& lastShuffle()
{
    static std::optional<LastShuffle> last;
    return last;
}

int& reads()
{
    static int count = 0;
    return count;
}

// The store's folder below the home folder, worked out once (tests forget it with the store's
// other state); read from more than one thread, so it sits behind a lock.
struct StoreFolder {
    std::mutex lock;
    std::optional<std::string> path;
};

StoreFolder& storeFolderState()
{
    static auto* const stored = new StoreFolder;
    return *stored;
}

std::string storeFolderPath()
{
    auto& folder = storeFolderState();
    std::lock_guard hold(folder.lock);
    if (!folder.path)
        folder.path =
            ns::FileManager::defaultManager().homeDirectoryForCurrentUser().appendingPathComponent(storeFolder, true).path();
    return *folder.path;
}

// The asset id goes into a path: only a plain file name names a video.
bool isPlainName(const std::string& id)
{
    return !id.empty() && id.find('/') == std::string::npos && id != "." && id != ".." &&
           id.find('\0') == std::string::npos;
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string lowercase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

std::string storePath()
{
    return storeFolderPath() + "/Store/Index.plist";
}

std::optional<ns::URL> readWallpaperStore(const ns::Screen& screen)
{
    const auto root = ns::plist::readFile(storePath());
    if (!root)
        return std::nullopt;
    return readWallpaperStore(*root, displayUUID(screen));
}

std::optional<ns::URL> readWallpaperStore(const ns::Value& root, const std::optional<std::string>& uuid)
{
    if (!root.isDictionary())
        return std::nullopt;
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
        const ns::Data* configuration = choice["Configuration"].dataValue();
        if (!configuration)
            return std::nullopt;
        const auto nested = ns::plist::read(*configuration);
        if (!nested || !nested->isDictionary())
            return std::nullopt;
        const std::string* asset = (*nested)["assetID"].stringValue();
        if (!asset || !isPlainName(*asset))
            return std::nullopt;
        const std::string path = storeFolderPath() + "/aerials/videos/" + *asset + ".mov";
        if (!ns::FileManager::defaultManager().fileExists(path))
            return std::nullopt;
        return ns::URL::fileURL(path, false);
    }
    return std::nullopt;
}

std::optional<ns::Date> storeDate()
{
    return ns::URL::fileURL(storePath(), false).contentModificationDate();
}

bool hasShuffle(const ns::Value& value)
{
    if (const auto* dict = value.dictionaryValue()) {
        for (const auto& [key, entry] : *dict) {
            if (key == "Shuffle") {
                if (const std::string* text = entry.stringValue()) {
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

bool shuffles(const std::optional<ns::Date>& date)
{
    dispatch::assertMain();
    auto& last = lastShuffle();
    if (last && last->date == date)
        return last->verdict;
    ++reads();
    const auto root = ns::plist::readFile(storePath());
    const bool verdict = root && hasShuffle(*root);
    last = LastShuffle{date, verdict};
    return verdict;
}

bool storeChanged(const std::optional<ns::Date>& since)
{
    return storeDate() != since;
}

int shuffleReads()
{
    return reads();
}

void resetStoreForTesting()
{
    lastShuffle().reset();
    reads() = 0;
    auto& folder = storeFolderState();
    std::lock_guard hold(folder.lock);
    folder.path.reset();
}

} // namespace corvane::DesktopPictures
