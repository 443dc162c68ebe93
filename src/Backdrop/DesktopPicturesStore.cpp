/*
 * Answers questions about the system's wallpaper store file: which video it names for a screen,
 * when it was last written and whether it holds a shuffle. The shuffle verdict is kept with the
 * date the caller passed, so the store is parsed again for it only when a different date comes in.
 */
#include "Backdrop/DesktopPictures.h"
#include "Backdrop/DesktopPicturesState.h"

#include "Dispatch/Dispatch.h"
#include "Platform/ScreenIdentity.h"

namespace corvane::DesktopPictures {

namespace {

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

} // namespace

std::string storePath()
{
    return detail::storeFolderPath() + "/Store/Index.plist";
}

std::optional<ns::URL> readWallpaperStore(const ns::Screen& screen)
{
    const auto root = ns::plist::readFile(storePath());
    if (!root)
        return std::nullopt;
    return readWallpaperStore(*root, displayUUID(screen));
}

std::optional<ns::Date> storeDate()
{
    return ns::URL::fileURL(storePath(), false).contentModificationDate();
}

bool shuffles(const std::optional<ns::Date>& date)
{
    dispatch::assertMain();
    auto& last = lastShuffle();
    // An absent date matches an absent date, so a missing store is not read again on each call.
    if (last && last->date == date)
        return last->verdict;
    ++reads();
    const auto root = ns::plist::readFile(storePath());
    // A store that cannot be read counts as not shuffling, and that verdict is kept like any
    // other.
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
    detail::forgetStoreFolder();
}

} // namespace corvane::DesktopPictures
