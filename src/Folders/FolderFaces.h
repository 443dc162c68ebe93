#pragma once
// The shared cache of folder pictures behind the grid views: the face of every folder a client
// shows (its first nine apps as minis), one page picture asked for by the launcher, and the
// page-turn pictures the grid slides faces with. Everything is drawn off the main thread by a
// FaceDrawer into the pixel pool "gg.velk.corvane.folders". A face whose minis or app bundles
// changed is patched: only the changed cells are redrawn into a copy of the old picture. Every
// change of geometry, colour space or icon style starts a new generation; results of an older
// one are dropped on landing, while older faces stay shown until redrawn. Listeners hear which
// folder identifiers' pictures changed. Main thread only, including its destruction.
//
// A page picture stays wanted until a result with the wanted apps lands, and a landing releases
// its jobs from the drawer before asking again, so a request made while an equal job was
// drawing is never lost. Likewise the cells a bundle check found changed stay owed to their
// face until a job holding them lands, so a patch refused while another job of that face was
// drawing is asked for again.

#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Image.h"
#include "Folders/FaceDrawer.h"
#include "Folders/FolderFacePlacement.h"
#include "Folders/FolderMenuIcon.h"
#include "Folders/LaunchpadFolder.h"
#include "Foundation/URL.h"
#include "Icons/IconArt.h"
#include "Icons/IconPool.h"
#include "Icons/IconStamp.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane {

class FolderFaces final : public std::enable_shared_from_this<FolderFaces> {
public:
    using Listener = std::function<void(const std::set<std::string>&)>;
    using PageLanded = std::function<void(std::shared_ptr<cg::Image>)>;

    struct Stats {
        std::size_t faces = 0;
        std::size_t drawn = 0;
        std::size_t stale = 0;
        std::size_t waiting = 0;
        std::size_t minis = 0;
        std::size_t patched = 0;
        long pixels = 0;
        long miniPixels = 0;
        IconPool::Stats pool;
        std::size_t batches = 0;
        std::size_t lastBatch = 0;
        double lastBatchMs = 0;
        double drawMs = 0;
        std::size_t restyles = 0;
        long pagePicture = 0; // 0 without one, else its page + 1
        std::size_t turned = 0;
        std::size_t turnedBytes = 0;
        std::size_t turnedWaiting = 0;
    };

    // One folder and the page whose turn picture is wanted.
    struct Turn {
        LaunchpadFolder folder;
        long page = 0;
    };

    static constexpr const char* poolLabel = "gg.velk.corvane.folders";
    static constexpr double giveBackDelay = 1.0;

    // Wires the drawer's landings to the cache, held weakly.
    static std::shared_ptr<FolderFaces> make();

    void listen(Listener listener);
    // False when the placement and colour space equal those in force.
    bool configure(const FolderFacePlacement& placement, std::shared_ptr<const cg::ColorSpace> space);
    // Replaces one named client's folder list (a client is emptied, never removed).
    void show(const std::vector<LaunchpadFolder>& folders, const std::string& client);
    // Folder identifiers whose faces are drawn first.
    void prefer(const std::vector<std::string>& ids);

    // The face as stored, of any generation.
    std::shared_ptr<cg::Image> image(const std::string& id) const;
    // Has a picture of the current generation showing the folder's current minis.
    bool isFresh(const LaunchpadFolder& folder) const;

    // Asks for the picture of page `page` of the folder; `landed` gets it once (page 0 and a
    // picture already current answer at once). A later call replaces a stored receiver.
    void wantPage(long page, const LaunchpadFolder& folder, PageLanded landed);
    std::shared_ptr<cg::Image> pageImage(long page, const std::string& id) const;
    void forgetPage();

    void wantTurns(const std::vector<Turn>& turns);
    // Outer absence: not drawn yet; a null image inside: nothing to show on that page.
    std::optional<std::shared_ptr<cg::Image>> picture(long page, const LaunchpadFolder& folder) const;
    void forgetTurns();

    // Drops every picture (the view stops showing faces).
    void letGo();
    // Asks for everything wanted and missing.
    void refill();
    // Redraws everything in a new generation (the icon style changed).
    void restyle();
    // Patches the faces whose apps' bundles changed since their minis were drawn.
    void recheck();

    Stats stats() const;
    const std::shared_ptr<const cg::ColorSpace>& space() const { return space_; }
    std::int64_t generation() const { return generation_; }
    const std::shared_ptr<FaceDrawer>& drawer() const { return drawer_; }

    // The folder's face as stored with its share of the plate, for menus and lists.
    FolderMenuIcon menuIcon(const std::string& id) const;

    // Gives the icon style handed to the drawer; the current system style unless set.
    std::function<IconArt::Style()> style = [] { return IconArt::currentStyle(); };

    FolderFaces();
    FolderFaces(const FolderFaces&) = delete;
    FolderFaces& operator=(const FolderFaces&) = delete;

private:
    struct Entry {
        std::shared_ptr<cg::Image> image;
        std::int64_t generation = 0;
        std::vector<ns::URL> minis;
        std::vector<IconStamp> stamps;
    };
    struct Client {
        std::string name;
        std::vector<LaunchpadFolder> folders;
    };
    struct PageWanted {
        std::string id;
        long page = 0;
        std::vector<ns::URL> minis;
    };
    struct PagePicture {
        std::string id;
        long page = 0;
        std::vector<ns::URL> minis;
        std::shared_ptr<cg::Image> image;
        std::int64_t generation = 0;
    };
    struct TurnWanted {
        long page = 0;
        std::vector<ns::URL> minis;
    };
    struct TurnPicture {
        long page = 0;
        std::vector<ns::URL> minis;
        std::shared_ptr<cg::Image> image;
        std::int64_t generation = 0;
    };
    struct TurnJob {
        std::string id;
        long page = 0;
        std::vector<ns::URL> minis;
    };
    struct Counts {
        std::size_t batches = 0;
        std::size_t last = 0;
        double lastMs = 0;
        double ms = 0;
        std::size_t minis = 0;
        std::size_t patched = 0;
    };
    // Folder identifier to the cells that must be redrawn whatever the minis.
    using Force = std::map<std::string, std::set<long>>;

    static std::string pageJobId(long page, const std::string& id);
    void wire();
    void newGeneration();
    void request();
    void faceJob(const std::string& id, std::set<std::string>& seen, std::vector<FaceDrawer::Job>& jobs) const;
    void land(FaceDrawer::Landing landing);

    std::vector<Listener> listeners_;
    std::map<std::string, Entry> entries_;
    std::map<std::string, LaunchpadFolder> folders_;
    std::vector<std::string> order_;
    std::vector<Client> clients_;
    std::vector<std::string> preferred_;
    Force owed_; // cells found changed on disk and not yet redrawn
    std::optional<PageWanted> pageWanted_;
    std::optional<PagePicture> pagePicture_;
    PageLanded pageLanded_;
    std::map<std::string, TurnWanted> turnWanted_;
    std::map<std::string, TurnPicture> turnPictures_;
    std::map<std::string, TurnJob> turnJobs_;
    std::int64_t turnRequests_ = 0;
    std::int64_t generation_ = 0;
    std::optional<FolderFacePlacement> placement_;
    std::shared_ptr<const cg::ColorSpace> space_;
    std::shared_ptr<IconPool> pool_;
    std::shared_ptr<FaceDrawer> drawer_;
    Counts counts_;
    std::size_t restyles_ = 0;
};

} // namespace corvane
