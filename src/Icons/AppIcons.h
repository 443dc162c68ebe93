#pragma once
// The cache of application icon pictures behind the launcher's grids: one entry per
// application (keyed by its bundle path) for every client together, drawn off the main thread
// by an IconDrawer into pool slots at the configured size, colour space and system icon style,
// with the glass mask art when a glass look is in force. Every change of size, colour space,
// style or glass switch starts a new generation: older entries stay shown, as stale, until
// redrawn, and results of an older generation are dropped. It keeps itself in step with the
// system icon style and glass, caches glass recipes and draws single large pictures.
// Main thread only, including its destruction.
//
// Renames: the glassLive and standInTheme properties are read with glassLive() / standInTheme()
// and written with setGlassLive() / setStandInTheme(); image(forKey:) is image(const std::string&).

#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Image.h"
#include "Foundation/DistributedNotificationCenter.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/URL.h"
#include "IOSurface/Surface.h"
#include "Icons/IconArt.h"
#include "Icons/IconDrawer.h"
#include "Icons/IconGlassArt.h"
#include "Icons/IconGlassEnvironment.h"
#include "Icons/IconGlassLook.h"
#include "Icons/IconGlassRecipe.h"
#include "Icons/IconPool.h"
#include "Icons/IconPools.h"
#include "Icons/IconStamp.h"
#include "Icons/IconStyle.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane {

class AppIcons final : public std::enable_shared_from_this<AppIcons> {
public:
    using Listener = std::function<void(const std::set<std::string>&)>;
    // The large picture's surface (null when none could be made) and its drawing time in ms.
    using LargeDone = std::function<void(std::shared_ptr<io::Surface>, double)>;

    struct Stats {
        std::size_t apps = 0;
        std::size_t drawn = 0;
        std::size_t stale = 0;
        std::size_t waiting = 0;
        std::size_t missing = 0;
        std::size_t unsupported = 0;
        long pixels = 0;
        IconPool::Stats pool;
        std::size_t batches = 0;
        std::size_t lastBatch = 0;
        double lastBatchMs = 0;
        double drawMs = 0;
        std::size_t restyles = 0;
        std::optional<IconGlassLook> glass;
        bool glassLive = false;
        std::size_t masks = 0;
        long maskPixels = 0;
        IconPool::Stats maskPool;
        IconGlassEnvironment::Values environment;
    };

    static constexpr double restyleDelay = 0.15;
    static constexpr double giveBackDelay = 1.0;

    // Wires the drawer's landings and the glass environment to the cache (both held weakly) and
    // registers the style observers.
    static std::shared_ptr<AppIcons> make();
    ~AppIcons();

    // "kSLSCoordinatedIconAppearanceConfigurationChangeNotificationName".
    static const std::string& styleNotification();
    static std::string key(const ns::URL& application);

    void listen(Listener listener);
    // Returns whether anything changed; a change replaces the pools, drops every entry, starts a
    // new generation and asks for drawing.
    bool configure(cg::Float points, cg::Float scale, std::shared_ptr<const cg::ColorSpace> space, long miniPixels);
    // Replaces the list of one named client; only the run that differs from its list is taken.
    void show(const std::vector<ns::URL>& apps, const std::string& client);
    // The same for a caller that knows its edit: the `removing` places at `at` of the client's
    // list give way to `added`, and nothing else of the list is handed over or compared.
    void edit(const std::string& client, std::size_t at, std::size_t removing, std::span<const ns::URL> added);
    void beginChanges();
    void endChanges();
    // Applications to draw first; the first `shown` of them are on screen.
    void prefer(const std::vector<ns::URL>& apps, std::size_t shown);
    // The same by key (an application's path), for callers that hold the keys already.
    void prefer(const std::vector<std::string_view>& keys, std::size_t shown);
    void refill();
    // Drops every entry and starts a new generation without asking for anything.
    void letGo();
    // Restyles when the style moved, redraws unsupported icons and those whose bundles changed.
    void recheck();

    std::shared_ptr<cg::Image> image(const ns::URL& application) const;
    std::shared_ptr<cg::Image> image(const std::string& key) const;
    std::optional<IconGlassArt> glass(const ns::URL& application) const;
    const std::shared_ptr<const cg::ColorSpace>& colorSpace() const { return space_; }
    // 0 before a size is set, else max(round(factor x points x effective scale), 1).
    long pixels(double factor) const;
    std::int64_t generation() const { return generation_; }
    Stats stats() const;
    const std::shared_ptr<IconDrawer>& drawer() const { return drawer_; }

    // Style watch and glass.
    void restyle();
    bool restyleIfMoved();
    bool glassLive() const { return glassLive_; }
    void setGlassLive(bool live);
    std::optional<std::uint32_t> standInTheme() const { return standInTheme_; }
    void setStandInTheme(std::optional<std::uint32_t> theme);
    // Stores the theme for the next restyle or style check without redrawing now.
    void standInQuietly(std::optional<std::uint32_t> theme);
    IconArt::Style drawingStyle() const;
    const std::optional<IconGlassLook>& glassLook() const { return look_; }
    const std::shared_ptr<IconGlassEnvironment>& glassEnvironment() const { return glassEnvironment_; }
    void listenGlass(std::function<void()> listener);
    IconGlassRecipe glassRecipe(const IconGlassLook& look, cg::Float scale);
    std::function<void()> onRestyle;

    // One large picture of the application at factor x the icon size, on the queue
    // "gg.velk.corvane.icons.large"; `done` runs exactly once: at once with null and 0 when it
    // cannot start, else on the main queue.
    void drawLarge(const ns::URL& application, double factor, LargeDone done);

    AppIcons();
    AppIcons(const AppIcons&) = delete;
    AppIcons& operator=(const AppIcons&) = delete;

private:
    struct Entry {
        std::shared_ptr<cg::Image> image;
        std::optional<IconGlassArt> glass;
        std::int64_t generation = -1; // -1: stale
        bool unsupported = false;
        IconStamp stamp;
    };
    struct Client {
        std::string name;
        std::vector<ns::URL> apps;
        // A lone client edited in place keeps no list of its own: its list is the order, each
        // key with its URL in `urls_`, until something needs it written out (`listOf`).
        bool inOrder = false;
    };
    struct BatchStats {
        std::size_t batches = 0;
        std::size_t last = 0;
        double lastMs = 0;
        double ms = 0;
    };
    struct Registration {
        std::shared_ptr<ns::NotificationCenter> center;
        std::shared_ptr<ns::NotificationCenter::Token> token;
        std::shared_ptr<ns::DistributedNotificationCenter::Token> distributed;
        std::shared_ptr<void> observer; // the object a distributed registration fires
    };

    void wire();
    void observeStyle();
    cg::Float effectiveScale() const;
    long iconPixels() const;
    IconArt::Style styleObject() const;
    bool respecify();
    void request();
    // Keys every client's list again into `urls_` and `order_`, dropping entries no list holds.
    void rekey();
    // The same for one client's list changed in one run of places, edited in place; false,
    // changing nothing, where that would not give what `rekey` gives.
    // The `removing` places at `at` of the list, `size` places long, give way to `added`.
    bool splice(std::size_t size, std::size_t at, std::size_t removing, std::span<const ns::URL> added);
    // A client not known yet, with its first list; none for an empty one.
    void addClient(const std::string& client, std::span<const ns::URL> apps);
    // The `removing` places at `at` of the client's list give way to `added`: spliced into the
    // order where that can be, else the lists keyed again.
    void replace(Client& client, std::size_t at, std::size_t removing, std::span<const ns::URL> added);
    std::vector<ns::URL>& listOf(Client& client);
    void land(const IconDrawer::Landing& landing);
    void markStale(const std::vector<std::string>& keys, std::int64_t generation);
    void scheduleGiveBack();
    void scheduleRestyle();
    void restyleSteps();
    void glassChanged();

    std::vector<Listener> listeners_;
    std::map<std::string, Entry> entries_;
    std::map<std::string, ns::URL> urls_;
    // The keys of `urls_` in list order. The map's nodes stay put, so an edit of the order moves
    // pointers only.
    std::vector<const std::string*> order_;
    std::vector<Client> clients_;
    std::vector<std::string> preferred_;
    std::size_t preferredShown_ = 0;
    // A request walked `order_` and found every key drawn but those in `undrawn_` (in the order's
    // order), and nothing since has made another key want drawing: the next request looks at
    // those alone. Anything that could (a new generation, entries dropped or marked stale, keys
    // keyed again) clears `walked_`.
    bool walked_ = false;
    std::vector<std::string> undrawn_;
    int changing_ = 0;
    bool owed_ = false;
    std::int64_t generation_ = 0;
    cg::Float points_ = 0;
    cg::Float scale_ = 0;
    long miniPixels_ = 0;
    std::shared_ptr<const cg::ColorSpace> space_;
    std::shared_ptr<IconPool> pool_;
    std::optional<IconStyle> style_;
    std::optional<IconArt::StyleKey> styleKey_;
    std::optional<IconGlassLook> look_;
    std::shared_ptr<IconPools> masks_;
    std::unordered_map<IconGlassRecipe::State, IconGlassRecipe> recipes_;
    std::vector<std::function<void()>> glassListeners_;
    std::shared_ptr<IconGlassEnvironment> glassEnvironment_;
    std::shared_ptr<IconDrawer> drawer_;
    BatchStats batchStats_;
    std::size_t restyles_ = 0;
    bool restylePending_ = false;
    std::vector<Registration> observers_;
    bool glassLive_ = true;
    std::optional<std::uint32_t> standInTheme_;
    bool quietly_ = false;
    bool givingBack_ = false;
};

} // namespace corvane
