#pragma once
// The main-thread state shared by the desktop-picture requests and the wallpaper-window
// captures: the picture cache and what is held with it, the loads that are running and the
// keys that failed. Only DesktopPictures's own sources include it.

#include "Backdrop/DesktopPictures.h"
#include "Backdrop/FileWatch.h"
#include "Foundation/NotificationCenter.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace corvane::DesktopPictures::detail {

// The wallpaper store's folder below the home folder, worked out once until forgotten.
std::string storeFolderPath();
void forgetStoreFolder();

struct State {
    std::map<std::uint32_t, Desktop> desktops;
    int generation = 0;
    std::vector<double> refreshDelays{0.25, 1.0, 2.5};
    // Most recent first; looked up by the first entry with an equal key.
    std::vector<std::pair<std::string, std::shared_ptr<cg::Image>>> pictures;
    // By the picture's identity; a picture is alive while it has an entry here.
    std::map<const cg::Image*, Held> held;
    // An entry exists exactly while a load for the key runs.
    std::map<std::string, std::vector<std::function<void()>>> waiting;
    std::set<std::string> failed;
    std::vector<std::shared_ptr<ns::NotificationCenter::Token>> observers;
    std::shared_ptr<FileWatch> storeWatch;
    std::vector<std::weak_ptr<DesktopBackdropView>> views;
    int desktopReads = 0;

    std::set<std::string> windowFailed;
    std::set<std::string> windowRetrying;
    std::map<std::string, std::optional<ns::Date>> windowStoreDates;
    std::vector<double> windowRetryDelays{1, 3, 6, 11};
    int windowLoads = 0;
    int uniformWindows = 0;
};

State& state();

// The first cached picture under the key, or null.
std::shared_ptr<cg::Image> cached(const std::string& key);
// Puts a loaded picture at the front of the cache and holds it with its surface.
void cache(const std::string& key, const Held& held);
void removeCached(const std::string& key);
// Takes the actions waiting on the key's load and forgets the load.
std::vector<std::function<void()>> takeWaiting(const std::string& key);

} // namespace corvane::DesktopPictures::detail
