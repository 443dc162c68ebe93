/*
 * Builds one pane in two steps: the constructor creates the child views and records each entry's
 * height function, then build() adds them to the view tree and wires callbacks, scrolling and
 * notifications. Layout is split too. layoutItems() stacks the entries inside the document and
 * stores itemsHeight_; layout() places the title area, preview and scroll view, then sizes the
 * document from that stored height. A height change therefore has to pass through layoutItems()
 * before layout() can give a correct result. Scrolling changes no frames here and only refreshes
 * the pocket through updatePocket().
 */
#include "Settings/SettingsPaneView.h"

#include "AppKit/ClipView.h"
#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/ScrollView.h"
#include "AppKit/TextField.h"
#include "Dispatch/Queue.h"
#include "Platform/DisplayOptions.h"
#include "Settings/SettingsFooterLink.h"
#include "Settings/SettingsFooterView.h"
#include "Settings/SettingsGroupView.h"
#include "Settings/SettingsMetrics.h"
#include "Settings/SettingsPreviewView.h"
#include "Settings/SettingsRowView.h"
#include "Settings/SettingsScrollPocket.h"
#include "Settings/SettingsTileView.h"

#include <cmath>

namespace corvane {

namespace {

constexpr cg::Float width = SettingsMetrics::contentWidth;   // 363
constexpr cg::Float titleArea = 52, sideInset = 16, footerBottom = 20;

// Flipped so that y grows downwards: the stacked frames start at the top, and a negative bounds
// origin leaves room above the first item.
class Document final : public ns::View {
public:
    using ns::View::View;
    bool isFlipped() const override { return true; }
};

std::shared_ptr<ns::TextField> label(const std::string& text, cg::Float size, std::shared_ptr<ns::Color> color) {
    auto l = ns::TextField::label(text);
    l->setFont(ns::Font::systemFont(size, ct::fontweight::semibold));
    l->setTextColor(std::move(color));
    l->setLineBreakMode(ct::LineBreakMode::byTruncatingTail);
    l->setSelectable(false);
    return l;
}

} // namespace

// Construction and build() are separate because build() takes a weak pointer from self(), which
// needs the shared_ptr that exists only once make_shared has returned.
std::shared_ptr<SettingsPaneView> SettingsPaneView::make(std::string id, std::string title, const SettingsTile& tile,
                                                         std::optional<SettingsPreview> preview,
                                                         const std::vector<SettingsItem>& items,
                                                         std::optional<SettingsFooter> footer) {
    auto pane = std::make_shared<SettingsPaneView>(std::move(id), std::move(title), tile, std::move(preview), items,
                                                   std::move(footer));
    pane->build();
    return pane;
}

SettingsPaneView::SettingsPaneView(std::string id, std::string title, const SettingsTile& tile,
                                   std::optional<SettingsPreview> preview, const std::vector<SettingsItem>& items,
                                   std::optional<SettingsFooter> footer)
    : ns::View(cg::Rect{}),
      id_(std::move(id)),
      title_(std::move(title)),
      tile_(SettingsTileView::make(tile, SettingsTileView::Look::plate, 22)),
      scroll_(std::make_shared<ns::ScrollView>()),
      document_(std::make_shared<Document>(cg::Rect{})) {
    if (preview) {
        preview_ = Preview{SettingsPreviewView::make(preview->view), SettingsMetrics::previewHeight(preview->aspect, preview->width),
                           preview->width};
    }
    // Must follow the assignment of preview_, because the choice of edge depends on whether there
    // is one.
    pocket_ = SettingsScrollPocket::make(preview_ ? SettingsPocketEdge::withPreview() : SettingsPocketEdge::withoutPreview());

    titleLabel_ = label(title_, 15, ns::Color::labelColor());
    titleLabel_->setAccessibilityRole("AXStaticText");
    titleLabel_->setAccessibilityLabel(title_);

    for (const auto& item : items) {
        if (const auto* single = std::get_if<SettingsItem::View>(&item.kind)) {
            std::weak_ptr<SettingsRowView> row = single->row;
            // The missing title becomes a null slot in titleLabels_ later. The height is asked for
            // anew on each layout pass and counts as 0 once the row is gone.
            entries_.push_back({single->row, std::nullopt, [row] { auto r = row.lock(); return r ? r->height(width) : 0; }});
            singleRows_.push_back(single->row);
        } else {
            const auto& g = std::get<SettingsItem::Group>(item.kind);
            auto group = SettingsGroupView::make(g.rows);
            groups_.push_back(group);
            std::weak_ptr<SettingsGroupView> weak = group;
            entries_.push_back({group, g.title, [weak] { auto v = weak.lock(); return v ? v->height(width) : 0; }});
        }
    }
    // Sums the groups alone: two groups of 120 and 80 give 200, whatever single rows, headings,
    // gaps or footer the pane also has.
    for (const auto& g : groups_) fullest_ += g->fullHeight(width);
    if (footer) footer_ = SettingsFooterView::make(*footer);
}

SettingsPaneView::~SettingsPaneView() {
    // The notification centre keeps a registered block until its token is removed, so the tokens
    // are held for the pane's whole life and handed back here.
    for (const auto& token : observers_) ns::NotificationCenter::defaultCenter()->removeObserver(token);
}

std::shared_ptr<SettingsPreviewView> SettingsPaneView::previewBox() const { return preview_ ? preview_->box : nullptr; }

void SettingsPaneView::build() {
    // The pane owns the rows and groups, and they own these callbacks; a strong pointer in them
    // would form a cycle and the pane would never be destroyed.
    std::weak_ptr<SettingsPaneView> weak = std::static_pointer_cast<SettingsPaneView>(self());

    for (const auto& entry : entries_) {
        std::shared_ptr<ns::TextField> heading;
        if (entry.title) {
            heading = label(*entry.title, 13, ns::Color::secondaryLabelColor());
            document_->addSubview(heading);
        }
        // Pushed even when null, so that titleLabels_[i] belongs to entries_[i] in layoutItems().
        titleLabels_.push_back(heading);
        document_->addSubview(entry.view);
    }
    for (const auto& row : singleRows_) {
        row->onHeightChange = [weak] {
            if (auto pane = weak.lock()) {
                // Restacks at once, but this also resets the document to the bare stack height.
                // The layout pass requested next restores the full document size and moves the
                // footer.
                pane->layoutItems();
                pane->setNeedsLayout(true);
            }
        };
    }
    for (const auto& group : groups_) {
        // Laid out at once, so a group's show or hide animation moves the pane's frames with it.
        group->onHeightChange = [weak] {
            if (auto pane = weak.lock()) {
                pane->layoutItems();
                pane->setNeedsLayout(true);
                pane->layoutSubtreeIfNeeded();
            }
        };
    }
    if (footer_) document_->addSubview(footer_);
    // Runs before the first layout() so that itemsHeight_ is already known when the document gets
    // its size.
    layoutItems();

    const cg::Float inset = pocket_->pocket()->edge().inset;
    scroll_->setDocumentView(document_);
    scroll_->setDrawsBackground(false);
    scroll_->setHasVerticalScroller(true);
    scroll_->setAutohidesScrollers(true);
    scroll_->setScrollerStyle(ns::ScrollerStyle::overlay);
    scroll_->contentView()->setDrawsBackground(false);
    // Without this the clip view posts no bounds notification, and the pocket would not follow
    // scrolling.
    scroll_->contentView()->postsBoundsChangedNotifications = true;
    scroll_->setWantsLayer(true);
    // Automatic adjustment is off so that the top inset set next, taken from the pocket's edge, is
    // the one in force.
    scroll_->setAutomaticallyAdjustsContentInsets(false);
    scroll_->setContentInsets({inset, 0, 0, 0});
    scroll_->setScrollerInsets({});
    // Starts the list at rest: with an inset of 48 the origin is -48, so the document's top lies
    // 48 points below the scroll view's edge and offset() is 0.
    scroll_->contentView()->setBoundsOrigin({0, -inset});
    pocket_->install(*scroll_);

    addSubview(scroll_);
    // Added after the scroll view so that the preview, tile and title are drawn over it; layout()
    // lets the scroll view reach up behind the preview.
    if (preview_) addSubview(preview_->box);
    addSubview(tile_);
    addSubview(titleLabel_);

    const auto centre = ns::NotificationCenter::defaultCenter();
    const auto refresh = [weak](const ns::Notification&) {
        if (auto pane = weak.lock()) pane->updatePocket();
    };
    observers_.push_back(centre->addObserver(std::string("NSViewBoundsDidChangeNotification"), scroll_->contentView(),
                                             dispatch::main(), refresh));
    // A null sender accepts the notification from any object. The look has to be refreshed here
    // even though nothing has scrolled.
    observers_.push_back(centre->addObserver(std::string(DisplayOptions::didChange), nullptr, dispatch::main(), refresh));
}

cg::Float SettingsPaneView::offset() const {
    // At rest the two terms cancel. With an inset of 52, a bounds origin of -22 gives 30 points
    // scrolled; pulling the list down past its top gives a negative value.
    return scroll_->contentView()->bounds().minY() + scroll_->contentInsets().top;
}

void SettingsPaneView::updatePocket() { pocket_->update(std::nullopt, offset()); }

cg::Float SettingsPaneView::footerHeight() const { return footer_ ? footer_->height(width) : 0; }

void SettingsPaneView::layoutItems() {
    std::vector<SettingsMetrics::StackItem> stackItems;
    stackItems.reserve(entries_.size());
    for (const auto& e : entries_) stackItems.push_back({e.height(), e.title.has_value()});
    const auto stack = SettingsMetrics::stack(stackItems);
    // The gap is counted only together with a footer, so a pane without one gets no empty space at
    // its end.
    const cg::Float footerBlock = footer_ ? footerHeight() + SettingsMetrics::stackGap : 0;
    itemsHeight_ = stack.height + footerBlock;
    for (std::size_t i = 0; i < entries_.size() && i < stack.frames.size(); ++i) {
        if (titleLabels_[i] && i < stack.titles.size() && stack.titles[i]) titleLabels_[i]->setFrame(*stack.titles[i]);
        entries_[i].view->setFrame(stack.frames[i]);
    }
    // Provisional size without the footer; layout() replaces it with the real width and the final
    // height.
    document_->setFrameSize({SettingsMetrics::columnWidth, stack.height});
}

void SettingsPaneView::layout() {
    ns::View::layout();
    const cg::Float W = bounds().size.width, H = bounds().size.height;
    tile_->setFrame({16, 15, 22, 22});
    const cg::Float h = titleLabel_->fittingSize().height;
    // The text starts 8 points after the tile, which ends at 38, and shares its centre line at 26:
    // a label 18 high gets y = (52 - 18) / 2 = 17.
    titleLabel_->setFrame({46, std::round((titleArea - h) / 2), W - 46 - 16, h});

    cg::Float top = 0;
    if (preview_) {
        // Centres the preview in the content column, then adds the side inset: a width of 300 in
        // 363 gives 31.5, rounded to 32, so x is 48.
        const cg::Rect box{std::round((width - preview_->width) / 2) + sideInset, titleArea, preview_->width, preview_->height};
        preview_->box->setFrame(box);
        // The scroll view begins `cover` points above the preview's bottom edge, so items slide up
        // behind the box instead of being cut off below it.
        top = box.maxY() - pocket_->pocket()->edge().cover;
    }
    scroll_->setFrame({0, top, W, std::max<cg::Float>(0, H - top)});
    // The document fills at least the visible height under the inset, which keeps the footer at
    // the bottom of a tall pane. With items of 300, a scroll height of 600 and an inset of 52 it
    // is 548, and a footer 40 high starts at 548 - 20 - 40 = 488.
    const cg::Float docHeight = std::max(itemsHeight_, scroll_->frame().size.height - scroll_->contentInsets().top);
    document_->setFrameSize({W, docHeight});
    if (footer_) {
        const cg::Float fh = footerHeight();
        footer_->setFrame({sideInset, docHeight - footerBottom - fh, width, fh});
    }
    // Comes after the scroll view and document have their final frames, since both pocket calls
    // depend on the scroll view's geometry.
    pocket_->layout(*scroll_);
    updatePocket();
}

void SettingsPaneView::setFrameSize(cg::Size s) {
    ns::View::setFrameSize(s);
    setNeedsLayout(true);
}

void SettingsPaneView::scrollWheel(const ns::Event& e) {
    // The preview box takes no events: a wheel over it scrolls the items, once.
    if (preview_ && !passesScroll_) {
        passesScroll_ = true;
        scroll_->scrollWheel(e);
        passesScroll_ = false;
        return;
    }
    ns::View::scrollWheel(e);
}

} // namespace corvane
