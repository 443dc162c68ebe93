#pragma once
// The launcher's page grid: a flipped, layer-backed view that shows apps and folders as cells in
// numbered slots, on pages standing side by side on one wide layer, the page strip. The host
// makes it with the shared picture caches, hands it slot contents with the grid geometry
// (`update`), moves between pages (`showPage`, `setOffset`, `setPage`) and hears the user
// through the callbacks. Only the pages around the current one carry cells. Main thread only.
//
// The view is one class whose members are spread over several sources: this module's
// LaunchpadCellsView.cpp (creation, clearing, dropping, settings), CellsUpdate.cpp (taking new
// slot contents), CellsStrip.cpp (the strip, page ranges, filling, making a cell),
// CellsPictures.cpp (changed pictures, counters),
// CellsLive.cpp (live pictures and badges), CellsGlass.cpp (cell glass and glass minis),
// CellsFaces.cpp (folder faces: presenting, holding, turning, where they lie), CellsLandings.cpp
// (minis flying into faces), CellsPagePictures.cpp (gap and kept pages, slot art), CellsRiders.cpp
// (layers riding the strip), CellsPointer.cpp, CellsSelection.cpp,
// CellsAccessibility.cpp and CellsMotions.cpp (a layer's figures for the reports), besides the
// motions' own sources named below. Names are drawn into one atlas per page
// (CellsStrip.cpp): the shown page's at once, the others' on the `CellNames` queue.
//
// Renames: the fields `icons`, `faces`, `client`, `offset`, `strip`, `isFlying`, `flightTime`,
// `isCarrying` and `heldFaceKey` are read through methods of those names; `pagesAround`, `parts`,
// `glassMinis`, `showsGlass`, `groupsGlass` and `groupsAllPages` through methods with `set...`
// setters that run their effects; built cells are read through `cells()`, the name-drawing
// state through `cellNames()`. Made only by `make` (the platform's frame-only and archive
// initialisers do not exist here).

#include "AppKit/AccessibilityElement.h"
#include "AppKit/Event.h"
#include "AppKit/View.h"
#include "Badges/BadgePicture.h"
#include "Badges/BadgeSource.h"
#include "Cells/CellNames.h"
#include "Cells/CellPage.h"
#include "Cells/CellSelection.h"
#include "Cells/DropGlow.h"
#include "Cells/LaunchpadCell.h"
#include "Cells/RelayoutFlight.h"
#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Image.h"
#include "Folders/FolderFaceLayer.h"
#include "Folders/FolderFacePlacement.h"
#include "Folders/FolderFaces.h"
#include "Folders/LaunchpadFolder.h"
#include "Foundation/URL.h"
#include "Foundation/Value.h"
#include "IOSurface/Surface.h"
#include "Icons/AppIcons.h"
#include "Layout/LaunchpadLayout.h"
#include "Names/NameAtlas.h"
#include "Names/NameLayers.h"
#include "QuartzCore/Layer.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace corvane {

class LaunchpadCellsView final : public ns::View {
public:
    // What a slot holds. Its key (an app's path, a folder's identifier) names its cell and every
    // per-cell table.
    class Content final {
    public:
        struct App {
            ns::URL url;
            std::string name;
            bool isNew = false;
            friend bool operator==(const App&, const App&) = default;
        };

        static Content app(ns::URL url, std::string name, bool isNew = false)
        {
            return Content(App{std::move(url), std::move(name), isNew});
        }
        static Content folder(LaunchpadFolder folder) { return Content(std::move(folder)); }

        // Kept beside the shared value, so counting the apps of a run never reads the values.
        bool isApp() const { return isApp_; }
        const App* asApp() const { return std::get_if<App>(&held_->value); }
        const LaunchpadFolder* asFolder() const { return std::get_if<LaunchpadFolder>(&held_->value); }
        // Worked out once when the content is made: every comparison and table reads it.
        const std::string& key() const { return held_->key; }

        // The key follows from the value, so it is left out. Copies of one content are equal
        // without reading it.
        friend bool operator==(const Content& a, const Content& b)
        {
            return a.held_ == b.held_ || a.held_->value == b.held_->value;
        }

    private:
        struct Held {
            std::variant<App, LaunchpadFolder> value;
            std::string key;
        };
        explicit Content(std::variant<App, LaunchpadFolder> value);
        // A content never changes once made, so its copies share it: a list handed in again
        // compares slot by slot at a pointer each, and shifting slots moves a pointer each.
        std::shared_ptr<const Held> held_;
        bool isApp_ = false;
    };

    // Which live pictures the view draws.
    struct Parts {
        long rawValue = 7;
        static constexpr long icons = 1, faces = 2, names = 4, all = 7;
        bool contains(long member) const { return (rawValue & member) == member; }
        friend bool operator==(const Parts&, const Parts&) = default;
    };

    struct Released {
        std::optional<long> slot;
        bool click = false;
        friend bool operator==(const Released&, const Released&) = default;
    };

    struct Stats {
        long cells = 0;
        long apps = 0;
        long folders = 0;
        long pages = 1;
        std::vector<long> heldPages;
        long made = 0;
        long layers = 0;
        long icons = 0;
        long iconsShowing = 0;
        long faces = 0;
        long facesShowing = 0;
        long plates = 0;
        long names = 0;
        long dots = 0;
        long nameBytes = 0;
        double pageMs = 0;
        double namesShownMs = 0;
        double namesShownDrawMs = 0;
        double namesAroundMs = 0;
        std::optional<long> pressed;
        std::optional<long> selected;
        std::optional<Released> released;
        long reflows = 0;
        double reflowMs = 0;
        long moved = 0;
        long arrived = 0;
        long departed = 0;
        long flown = 0;
        long moving = 0;
    };

    // A layer outside the strip that moves sideways with it as if it stood on one page.
    class Rider final {
    public:
        std::weak_ptr<ca::Layer> layer;
        double rest = 0; // the strip offset at which the layer needs no shift
        bool isTaken = false;
    };

    struct NameLabel {
        std::string label;
        bool isNew = false;
    };

    // An ungrouping waiting for the next reflow.
    struct UngroupStart {
        std::string folder;
        long slot = 0;
        NameLabel name;
        cg::Point pivot;                       // plate centre, folder cell space
        std::map<std::string, cg::Rect> minis; // by app path, strip space
        double response = 0;
    };

    struct UngroupNames {
        double start = 0;
        double duration = 0;
        std::set<std::string> keys;
    };

    // A folder making waiting for the next reflow.
    struct FolderMade {
        std::string folder;
        std::string target;
        double stiffness = 0;
        double damping = 0;
        std::shared_ptr<DropGlow> glow;
    };

    struct Buttons {
        long page = 0;
        long generation = 0;
        std::vector<std::shared_ptr<ns::AccessibilityElement>> buttons;
    };

    struct ShownPage {
        long page = 0;
        std::shared_ptr<cg::Image> image;
    };

    struct KeptGap {
        std::string id;
        long page = 0;
    };

    struct WhenDrawn {
        long wait = 0;
        std::string id;
        std::function<void()> body;
    };

    // The half-open page range a radius gives, both ends included.
    struct PageRange {
        long lower = 0;
        long upper = 0;
        bool contains(long page) const { return page >= lower && page <= upper; }
        friend bool operator==(const PageRange&, const PageRange&) = default;
    };

    // What an update changed: the new list (the view's contents) is the old one with the
    // `removed` run at `head` replaced by the `added` slots that now stand there.
    struct ContentsEdit {
        std::size_t head = 0;
        std::size_t added = 0;
        std::vector<std::optional<Content>> removed;
        bool wasUnique = true; // no key stood in two slots of the old list
        std::size_t oldSize(const std::vector<std::optional<Content>>& now) const
        {
            return now.size() - added + removed.size();
        }
        // The old list's slot, read through the new one.
        const std::optional<Content>& old(const std::vector<std::optional<Content>>& now, std::size_t slot) const
        {
            if (slot < head)
                return now[slot];
            if (slot < head + removed.size())
                return removed[slot - head];
            return now[slot - removed.size() + added];
        }
    };

    struct SlotFrame {
        cg::Rect cell;     // unsnapped, strip coordinates
        cg::Point origin;  // snapped to the pixel grid
    };

    static std::shared_ptr<LaunchpadCellsView> make(std::shared_ptr<AppIcons> icons, std::shared_ptr<FolderFaces> faces,
                                                    std::string client, cg::Rect frame);
    struct Passkey {
    private:
        Passkey() = default;
        friend class LaunchpadCellsView;
    };
    LaunchpadCellsView(Passkey, std::shared_ptr<AppIcons> icons, std::shared_ptr<FolderFaces> faces, std::string client,
                       cg::Rect frame);
    ~LaunchpadCellsView() override;

    bool isFlipped() const override { return true; }
    void layout() override;

    // Contents, geometry, the display's colour space and the backing scale; an unchanged update
    // touches nothing. A change of contents alone with pages built reflows, anything else rebuilds.
    void update(const std::vector<std::optional<Content>>& contents, const LaunchpadLayout& grid,
                std::shared_ptr<const cg::ColorSpace> space, bool animated, double scale);
    void clear();
    void dropCells();

    long pageCount() const;
    long lastPage() const;
    std::optional<SlotFrame> slotFrame(long slot) const;
    std::optional<std::string> glassGroup(long slot) const;
    std::shared_ptr<cg::Image> faceImage(const std::string& id) const;

    // The page strip.
    void showPage(long page);
    void setOffset(double offset);
    void setPage(long page, std::optional<PageRange> passing);
    double visibleOffset() const;
    PageRange pageRange(long radius) const;
    void fillPages(bool animated);
    // Puts a page's atlas on the cells standing in its slots and marks the page named.
    void showNames(long page, std::optional<NameAtlas::Page> atlas);
    std::shared_ptr<LaunchpadCell> makeCell(long slot, const Content& content);

    // Pictures and counters.
    void picturesChanged(const std::set<std::string>& keys);
    void recheck();
    void recount();
    Stats stats() const;

    // Riders.
    void ride(const std::shared_ptr<ca::Layer>& layer, long page);
    void settleRiders();
    void unride(const std::shared_ptr<ca::Layer>& layer);

    // The grid's motions and companions, each defined in its own source (see the opening comment).
    void applyReflow(bool animated);
    std::optional<RelayoutCapture> relayout(const LaunchpadLayout& grid);
    void flyRelayout(const RelayoutCapture& capture);
    void prepareRelayout();
    void arrive(const std::shared_ptr<LaunchpadCell>& cell);
    void showAppArt(const Content::App& app, const std::shared_ptr<LaunchpadCell>& cell, const cg::Rect& box);

    // Reflow (CellsReflow.cpp, which also holds `applyReflow` and `arrive` above): cells whose
    // key stays slide to their slots, gone keys shrink out, new keys grow in.
    struct AppIcon {
        ns::Any picture;
        cg::Rect frame; // the icon where it is drawn now, view coordinates
    };
    void moveToSlot(const std::shared_ptr<LaunchpadCell>& cell, bool animated);
    void stopSlides(LaunchpadCell& cell);
    void depart(const std::shared_ptr<LaunchpadCell>& cell, bool animated);
    // A cell in `leaving` goes for good: out of the table and the strip, then a recount.
    void finishLeaving(const std::shared_ptr<LaunchpadCell>& cell);
    void refreshChangedFolders();
    std::optional<AppIcon> appIcon(long slot) const;

    // Making a folder (CellsFolderMade.cpp): the drop target's art flies into its mini place on
    // the new folder's face while the face grows in.
    struct FolderMadeArt {
        std::shared_ptr<ca::Layer> layer;
        cg::Rect box;       // the icon, target cell root coordinates
        float opacity = 1;  // shown when taken
        cg::Point from;     // the target root's shown position when taken
        std::shared_ptr<LaunchpadCell> cell;
    };
    void prepareFolderMade(const std::string& folder, const std::string& target, double stiffness, double damping);
    std::optional<FolderMadeArt> folderMadeArt(const FolderMade& made, const std::shared_ptr<LaunchpadCell>& cell);
    void makeFolder(const FolderMade& made, const FolderMadeArt& art);
    void slide(ca::Layer& layer, cg::Point from, cg::Point to);
    static ca::Transform3D boxTransform(const cg::Rect& from, const cg::Rect& to, const ca::Layer& layer);

    // Ungrouping (CellsUngroup.cpp): the folder cell dissolves about its plate while its apps
    // spring out of their mini places. The reflow's `ungroupFolderCell(_:pivot:)` and
    // `ungroupApps(_:name:)` are `dissolve` and `spreadUngroup` here; the ungrouping's
    // `rollName(_:from:label:isNew:)` is the grid's `rollName`, the label and isNew in a `NameLabel`.
    void prepareUngroup(const std::string& folder, double response);
    std::shared_ptr<ca::Layer> dissolve(const std::shared_ptr<LaunchpadCell>& cell, cg::Point pivot);
    void spreadUngroup(const UngroupStart& start, const std::shared_ptr<ca::Layer>& name);
    void fadeUngroupName(LaunchpadCell& cell);
    static ca::Transform3D ungroupTransform(const cg::Rect& art, cg::Point position, const cg::Rect& mini);

    // Live pictures and badges (CellsLive.cpp). An app is shown everywhere with `picture`: its
    // live surface, else its drawn icon, else nothing.
    ns::Any picture(const ns::URL& app) const;
    void setLive(std::shared_ptr<io::Surface> surface, const std::string& path);
    long liveShowingCount() const;
    void setBadgeLabels(const std::map<std::string, std::string>& labels, bool force);
    void applyBadge(const std::shared_ptr<LaunchpadCell>& cell, const cg::Rect& box);
    // A free-standing badge for a carried picture of the key's cell.
    std::shared_ptr<ca::Layer> badgeLayer(const std::string& key, cg::Size size, double scale) const;
    std::vector<std::shared_ptr<const BadgePicture>> badgePicturesInUse() const;
    long badgedCellCount() const;

    // Cell glass (CellsGlass.cpp). A relayout holds a cell's pictures until the media time in
    // `relayoutFlight.holds`; `waitsForRelayout` is the one check every picture change makes: while
    // the hold (and `relayoutSlack` after it) lasts, it files the key in `relayoutFlight.waiting`
    // and answers true, and the flight's end refreshes the waiting keys (`refreshGlass` for apps).
    static constexpr double relayoutSlack = 0.05;
    bool waitsForRelayout(const std::string& key);
    // The cell keeps the pictures it shows until the media time `until`.
    void holdPictures(const std::string& key, double until) { relayoutFlight.holds[key] = until; }
    const std::set<std::string>& waitingForRelayout() const { return relayoutFlight.waiting; }
    // Brings an app cell's picture up to date: through its glass, a new glass, or a plain icon.
    // The names' side calls it `showAppPicture`.
    void refreshGlass(const ns::URL& app, const std::shared_ptr<LaunchpadCell>& cell);
    void placeGlass(const ns::URL& app, const std::shared_ptr<LaunchpadCell>& cell, const cg::Rect& box);
    // New glass over the cell's art frame with `source` as mask, for a cell without glass whose
    // slot holds an app while a glass look is in force; false changes nothing.
    bool freshGlass(const std::shared_ptr<LaunchpadCell>& cell, ns::Any source);
    void restyleGlass();
    // Without paths every face; with them only faces showing one of those apps.
    void refreshGlassMinis(const std::optional<std::set<std::string>>& paths);
    // The glass minis of one face page (at most nine), empty for no apps, none when an app has no
    // glass art or a glass cannot be made.
    std::optional<FolderFaceLayer::Layers> glassMinis(const std::vector<ns::URL>& apps, const std::string& folder,
                                                      const FolderFacePlacement& placement);
    // A stand-alone glass for an app icon at (0, 0, size); none without glass art.
    std::shared_ptr<IconGlass> glass(const ns::URL& app, ns::Any source, cg::Size size, double scale);
    long glassMiniCount() const;
    long glassCellCount() const;


    // Folder faces on the grid (CellsFaces.cpp).
    struct CellLayers {
        long slot = 0;
        std::shared_ptr<ca::Layer> root;
        cg::Rect iconBox;                         // in the cell's root coordinates
        std::vector<std::shared_ptr<ca::Layer>> fading; // name, dot, plate: those that exist
    };
    struct FaceProbe {
        std::string id;
        long slot = 0; // the cell's slot plus one
        cg::Rect plate;
        cg::Rect minis;
        long pixels = 0; // -1 for contents other than an image, 0 for none
        long page = 0;
        bool sliding = false;
        // The minis lie inside the plate grown by half a point.
        bool minisInside() const { return plate.insetBy(-0.5, -0.5).contains(minis); }
    };
    void presentFolder(const std::optional<std::string>& id);
    // A picture holds the face on that page; none ends the hold.
    void holdFace(const std::string& id, long page, std::shared_ptr<cg::Image> picture);
    const std::optional<std::string>& heldFaceKey() const { return heldFaceKey_; }
    // `done` runs exactly once: at once when nothing slides, else when the slide ends.
    void turnFace(const std::string& id, double duration, std::function<void()> done);
    std::optional<std::pair<cg::Rect, FolderFacePlacement>> faceFrame(const std::string& id, long page, bool live) const;
    double pageOffset(long page) const;
    std::vector<CellLayers> cellLayers(long page) const;
    std::vector<FaceProbe> faceProbes() const;

    // The apps of the folder page its face shows (`miniApps` on the names' side).
    std::vector<ns::URL> shownMinis(const LaunchpadFolder& folder) const;

    // Mini icons landing in faces (CellsLandings.cpp). The names' side says `prepareFace` for
    // `applyHolds`, `dropMiniLandings` for `dropLandings` and `runWhenDrawn` for `runReadyWaits`.
    bool holdMini(const std::string& path, const std::string& folder);
    void landMini(const std::string& path);
    // Runs `body` once the face shows its current minis, or after one second at the latest.
    void afterFaceDrawn(const std::string& folder, std::function<void()> body);
    bool isFaceReady(const std::string& folder) const;
    void applyHolds(const std::shared_ptr<FolderFaceLayer>& face, const LaunchpadFolder& folder,
                    const FolderFacePlacement& facePlacement);
    void reapplyHolds(const std::string& folder);
    void runWaits(long wait);
    void runReadyWaits();
    // Takes away one folder's arriving art and flying minis (presenting, turning, lifting).
    void dropLanding(const std::string& folder);
    void dropLandings();

    // Page pictures and slot art (CellsPagePictures.cpp).
    struct FaceArt {
        cg::Rect plate;
        double corner = 0;
        cg::Rect minis;
    };
    struct SlotArt {
        long slot = 0;
        Content content;
        cg::Rect cell; // relative to the page's origin
        cg::Rect box;
        ns::Any picture;
        std::optional<FaceArt> face;
        std::optional<cg::Rect> line;
    };
    // `keep` is the host's ongoing switch: the same value again changes nothing, a kept gap stays
    // and faces turn with their slide. Without it the gaps start over and faces turn at once.
    // The names' side says `revealGaps(_:keep:)`, and `updatePagePictures` for
    // `refreshPagePictures(true)`.
    void setRevealsGaps(bool reveals, bool keep);
    void keepGap(const std::string& id);
    void releaseKeptGap();
    void refreshPagePictures(bool animated);
    long shownPage(const std::string& id) const;
    std::map<std::string, long> shownPageNumbers() const;
    long gapPage(const std::string& key) const;
    std::vector<SlotArt> slotArt(long page) const;

    void stopFlyIn();
    // [x, y, width, height] of a layer at an offset, each to the nearest hundredth.
    static std::vector<double> figures(const ca::Layer& layer, cg::Point offset);

    // Relayout flight and its names (CellsRelayout.cpp, CellsRelayoutNames.cpp), fly-in
    // (CellsFlyIn.cpp) and the grid report (CellsReport.cpp). The fields `relayoutNext`,
    // `relayoutFlight`, `namesRideFrom`, `namesFadeFrom`, `namesFadeOpacity` and `flights` are
    // read through `relayoutArmed`, `currentFlight`, `namesRideStart`, `namesFadeStart`,
    // `namesFadeStartOpacity` and `flyInCount`.
    void endRelayoutFlight();
    // The transform that makes the layer cover the rectangle (in its superlayer's coordinates).
    static ca::Transform3D fitTransform(const ca::Layer& layer, const cg::Rect& rect);
    void flyBadge(const std::shared_ptr<ca::Layer>& badge, const LaunchpadCell& cell, const cg::Rect& from);
    void rideNames(const LaunchpadCell& cell, double start);
    void fadeInNames(const LaunchpadCell& cell);
    // Called once drawn names are on a cell: they join a relayout's fade or ride under way.
    void namesAttached(const LaunchpadCell& cell);
    bool relayoutArmed() const { return relayoutNext; }
    const RelayoutFlight& currentFlight() const { return relayoutFlight; }
    std::optional<double> namesRideStart() const { return namesRideFrom; }
    std::optional<double> namesFadeStart() const { return namesFadeFrom; }
    float namesFadeStartOpacity() const { return namesFadeOpacity; }

    void flyIn(double delay, double fade, std::function<void()> done);
    // Root layers of the current page's built cells, in slot order.
    std::vector<std::shared_ptr<ca::Layer>> currentPageLayers() const;
    // Seconds until the depth spring of that response makes a cell look `scale` times its size.
    static double timeToScale(double scale, double response);
    long flyInCount() const { return flights; }

    struct PictureSource {
        std::string kind;
        long px = 0;
        long pic = 0;
        friend bool operator==(const PictureSource&, const PictureSource&) = default;
    };
    // By cell key, for the current page's built cells (only those in `keys` when given).
    std::map<std::string, ns::Value::Dictionary> report(const std::optional<std::set<std::string>>& keys = std::nullopt) const;
    ns::Value::Dictionary cellReport(const LaunchpadCell& cell) const;
    PictureSource pictureSource(const LaunchpadCell& cell) const;
    ns::Value::Dictionary strayLayerReport() const;
    std::map<std::string, std::vector<std::string>> keyGroups() const;

    // Host-facing reads and settings.
    const std::shared_ptr<AppIcons>& icons() const { return icons_; }
    const std::shared_ptr<FolderFaces>& faces() const { return faces_; }
    const std::string& client() const { return client_; }
    long pagesAround() const { return pagesAround_; }
    void setPagesAround(long pages);
    Parts parts() const { return parts_; }
    void setParts(Parts parts);
    bool glassMinis() const { return glassMinis_; }
    void setGlassMinis(bool on);
    bool showsGlass() const { return showsGlass_; }
    void setShowsGlass(bool on);
    bool groupsGlass() const { return groupsGlass_; }
    void setGroupsGlass(bool on);
    bool groupsAllPages() const { return groupsAllPages_; }
    void setGroupsAllPages(bool on);
    double offset() const { return offset_; }
    const std::shared_ptr<ca::Layer>& strip() const { return strip_; }
    bool isFlying() const { return isFlying_; }
    double flightTime() const { return flightTime_; }
    bool isCarrying() const { return isCarrying_; }
    const std::map<std::string, std::shared_ptr<LaunchpadCell>>& cells() const { return made; }
    long currentPage() const { return page; }
    const CellNames& cellNames() const { return *names; }

    // Hit testing and pointer input (CellsPointer.cpp), keyboard selection and its look
    // (CellsSelection.cpp), accessibility (CellsAccessibility.cpp).
    std::optional<long> hitSlot(cg::Point p) const;
    const Content* content(long slot) const;
    std::optional<double> textWidth(long slot) const;
    std::shared_ptr<ns::View> hitTest(cg::Point pointInSuperview) override;
    bool acceptsFirstMouse(const ns::Event*) const override { return true; }
    void mouseDown(const ns::Event& e) override;
    void mouseDragged(const ns::Event& e) override;
    void mouseUp(const ns::Event& e) override;
    void rightMouseDown(const ns::Event& e) override;
    std::shared_ptr<ns::Menu> menuForEvent(const ns::Event& e) override;
    bool activate(long slot);
    void setPressedKey(std::optional<std::string> key);
    void endPress();
    void endCarry();
    void setMenuSlot(std::optional<long> slot);

    void select(std::optional<long> slot);
    std::optional<long> selectedSlot() const;
    bool moveSelection(CellSelection::Step step);
    void selectFirst(long page);
    static bool isFilled(long index, const std::vector<std::optional<Content>>& contents);
    void refreshSelection();
    void placeSelection(LaunchpadCell& cell);
    SelectionBand::Look bandLook() const;
    void viewDidChangeEffectiveAppearance() override;

    bool isAccessibilityElement() const;
    std::vector<std::shared_ptr<objc::Object>> accessibilityChildren() const override;
    std::int64_t accessibilityRowCount() const override;
    std::int64_t accessibilityColumnCount() const override;
    bool isAccessibilityOrderedByRow() const override { return true; }
    std::shared_ptr<objc::Object> accessibilityHitTest(cg::Point screenPoint) override;
    std::vector<ns::AccessibilityCustomAction> accessibilityCustomActions() const;
    bool accessibilityPerformShowMenu() override;
    std::vector<std::shared_ptr<ns::AccessibilityElement>> accessibilityButtons();
    std::shared_ptr<ns::AccessibilityElement> accessibilityButton(long slot);
    std::shared_ptr<ns::AccessibilityElement> firstAccessibilityButton();
    std::optional<std::string> badgeLabel(const std::string& key) const;

    // Lifting into the carry (CellsCarry.cpp), the hand-off grow (CellsHandOff.cpp) and the
    // grid's name rolls (CellsNameRoll.cpp). Renames: the field `liftedKey` is read through
    // `lifted()`; `slot(forKey:)` is `slot`. The older roll helpers map onto the Names module:
    // `letterCuts` is `NameLayers::glyphStarts`, `makeNameRoll` is `NameRoll::rollLayer`,
    // `NameFade.newTurn` is `NameFade::bumpTurn` and `NameFade.show` is `NameFade::reset`.
    // The grid's own sources say `endRoll` where the names' side says `stopNameRoll`.
    struct NameProbe {
        bool cellHidden = false;
        cg::Rect frame;   // presented, view coordinates
        float opacity = 0; // the name's times the cell's, as presented
        double blur = 0;
        double scale = 1;
    };
    // A free-standing copy of a cell's picture for the carry, sized as its icon box.
    struct CarriedPicture {
        std::shared_ptr<ca::Layer> layer;
        cg::Rect frame;  // the icon box as drawn now, view coordinates
        cg::Rect artBox; // the visible art inside the layer
        double corner = 0;
        std::vector<std::shared_ptr<ca::Layer>> nameLayers;
    };
    struct HandOffGrow {
        double from = 0.3;
        double response = 0.35;
        double damping = 0.8;
        double fade = 0.15;
    };
    static constexpr const char* badgeKey = "corvane.badge";

    void setLiftedKey(std::optional<std::string> key);
    const std::optional<std::string>& lifted() const { return liftedKey; }
    std::optional<long> slot(const std::string& key) const;
    std::optional<CarriedPicture> carriedPicture(const std::string& key);
    std::vector<std::shared_ptr<ca::Layer>> nameCopies(const LaunchpadCell& cell, const cg::Rect& box) const;
    // The slot's icon box in view coordinates with that page shown; no page: as the strip is seen.
    std::optional<cg::Rect> iconFrame(long slot, std::optional<long> page) const;
    void setDropGlow(std::optional<std::string> key);
    void removeDropGlow();
    const std::shared_ptr<DropGlow>& dropGlow() const { return glow; }
    bool isDarkAppearance() const;
    void springLoad(const std::string& key);
    std::optional<NameProbe> nameProbe(const std::string& key) const;
    long blurredNameCount() const;
    // "handOffGrowFrom", "handOffGrowResponse", "handOffGrowDamping", "handOffGrowFade", each
    // read once per process.
    static HandOffGrow handOffGrow();
    // Seconds of the motion started, 0 for none.
    double handOff(const std::string& key);
    void rollName(const std::shared_ptr<LaunchpadCell>& cell, const std::shared_ptr<ca::Layer>& oldLayer,
                  const NameLabel& oldName);
    void endRoll(const std::string& key);
    const std::map<std::string, std::shared_ptr<ca::Layer>>& nameRolls() const { return rolls; }

    // Fields, in their order; the host sets the public ones directly.
private:
    std::shared_ptr<AppIcons> icons_;
    std::shared_ptr<FolderFaces> faces_;
    std::string client_;
    long pagesAround_ = 1;
    Parts parts_;
    bool glassMinis_ = true;
    bool showsGlass_ = true;
    bool groupsGlass_ = true;
    bool groupsAllPages_ = false;
    Stats counts;
    std::vector<std::optional<Content>> contents;
    std::vector<LaunchpadFolder> folderList;
    std::optional<LaunchpadLayout> grid;
    std::optional<FolderFacePlacement> placement;
    double scale = 2;
    long page = 0;
    double offset_ = 0;
    std::optional<PageRange> passing;
    long generation = 0;

public:
    std::function<void(double)> onMoves;

private:
    std::shared_ptr<ca::Layer> strip_;
    std::map<std::string, std::shared_ptr<LaunchpadCell>> made;
    std::map<long, std::shared_ptr<CellPage>> held;
    std::map<const LaunchpadCell*, std::shared_ptr<LaunchpadCell>> leaving;
    std::shared_ptr<CellNames> names;
    long slides = 0;
    std::optional<std::string> pressedKey;
    std::optional<std::string> selectedKey;
    std::optional<Buttons> buttons;
    std::optional<std::string> presentedFolder;
    std::map<std::string, std::shared_ptr<io::Surface>> live;
    std::map<std::string, std::string> badgeLabels;

public:
    std::shared_ptr<BadgeSource> badgePictures;

private:
    std::map<std::string, ShownPage> shownPages;
    std::optional<std::string> heldFaceKey_;
    bool revealsGaps = false;
    std::optional<KeptGap> keptGap;
    std::set<std::string> turnedAtOnce;

public:
    bool isCovered = false;

private:
    std::optional<std::string> liftedKey;
    std::shared_ptr<DropGlow> glow;
    std::optional<cg::Point> pressPoint;
    bool relayoutNext = false;
    std::optional<double> namesFadeFrom;
    float namesFadeOpacity = 0;
    std::optional<double> namesRideFrom;
    RelayoutFlight relayoutFlight;
    std::optional<UngroupStart> ungroupNext;
    std::optional<UngroupNames> ungroupNames;
    std::optional<FolderMade> folderMadeNext;
    std::map<std::string, std::set<std::string>> flyingMinis;
    std::map<std::string, std::shared_ptr<ca::Layer>> arrivingArt;
    std::vector<WhenDrawn> whenDrawn;
    long waits = 0;
    std::map<std::string, std::shared_ptr<ca::Layer>> rolls;
    bool isFlying_ = false;
    double flightTime_ = 0;
    long flights = 0;
    std::vector<std::shared_ptr<Rider>> riders;
    bool isCarrying_ = false;

public:
    std::function<bool(long, const Content&, cg::Point, const ns::Event&)> onLift;
    std::function<void(const ns::Event&)> onCarryMove;
    std::function<void(const ns::Event&)> onCarryDrop;
    bool drawsShownNamesNow = true;
    std::function<void(long)> onNamesLanded;
    std::function<bool(double, double, double, bool)> onPagesPress;
    std::function<void(double, double, double)> onPagesDrag;
    std::function<bool(double, double, double)> onPagesRelease;
    std::function<void()> onBackgroundClick;
    std::function<void(long, const Content&)> onActivate;
    std::function<void(std::optional<long>, cg::Point, const ns::Event&)> onContextClick;

private:
    std::optional<std::string> menuKey;

public:
    std::function<std::vector<ns::AccessibilityCustomAction>(std::optional<long>)> onAccessibilityActions;
    std::function<bool(std::optional<long>)> onAccessibilityMenu;
    std::function<void(const std::optional<Content>&)> onCellPress;

private:
    long perPage() const;
    double pageStride() const;
    // Strip bounds for the offset and the taken riders' shifts, without actions.
    void placeStrip();
    void moveRiders();
    void rebuild(bool animated);
    // The shown page's names are drawn here and now, the others' on the names queue.
    void requestNames(const std::vector<long>& order);
    std::vector<NameLayers::Name> pageNames(long page) const;
    std::vector<long> fillOrder(const PageRange& build) const;
    cg::Rect iconBox(const SlotFrame& frame) const;

    // The folder-made motion's step after its spring (CellsFolderMade.cpp).
    void finishFolderMade(const std::string& folder, const std::string& target, const std::shared_ptr<ca::Layer>& flying);

    // Folder faces (CellsFaces.cpp): the face a built cell shows, the folder its slot holds, a
    // face hidden with its badge, and a face's glass minis for the page it shows.
    static std::shared_ptr<FolderFaceLayer> faceOf(const LaunchpadCell& cell);
    const LaunchpadFolder* folderIn(const LaunchpadCell& cell) const;
    void hideFace(const std::string& id, bool hidden);
    void showGlassMinis(const std::shared_ptr<FolderFaceLayer>& face, const LaunchpadFolder& folder);

    // The update's own bookkeeping. An update edits `contents` in place: it finds the run that
    // differs between the old and the new list and replaces only that run, keeping the old run
    // in `edit_` so the reflow can still read the old list through it.
    ContentsEdit edit_;
    // Whether no key stands in two slots of `contents`: then a key is wherever the edit says,
    // and the reflow never has to index the whole list.
    bool uniqueKeys_ = true;
    void editContents(const std::vector<std::optional<Content>>& newContents, std::size_t head, std::size_t tail);
    void checkUniqueKeys();
    // Brings `folderList` and the counters up to date for the edit, tells the icon cache the
    // edit of its app list and hands the face cache the folder list when it changed.
    void showEditedLists();
};

} // namespace corvane
