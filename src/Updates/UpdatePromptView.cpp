/*
 * Lays out the update window's content and keeps it in step with the model. One observer feeds
 * modelChanged, which refreshes the texts, the footer or the release notes according to the kind
 * of change. The wanted height and the actual layout both come from header(), so the window's size
 * and the positions inside it agree. A view must be created through make(), since the subviews and
 * the observer are set up after construction.
 */
#include "Updates/UpdatePromptView.h"

#include "AppKit/AnimationContext.h"
#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/ImageView.h"
#include "Updates/UpdateKit.h"

#include <algorithm>

namespace corvane {

namespace {
using Phase = UpdatePromptModel::Phase;

std::shared_ptr<ns::TextField> wrapping(double size, double weight, std::shared_ptr<ns::Color> color, bool selectable) {
    auto l = ns::TextField::wrappingLabel("");
    l->setFont(ns::Font::systemFont(size, weight));
    l->setTextColor(std::move(color));
    l->setLineBreakMode(ct::LineBreakMode::byWordWrapping);
    l->setSelectable(selectable);
    l->setDrawsBackground(false);
    l->setPreferredMaxLayoutWidth(UpdatePromptView::labelWidth);
    return l;
}

std::shared_ptr<ca::MediaTimingFunction> changelogCurve() { return ca::MediaTimingFunction::make(0.25, 0.1, 0.25, 1); }
} // namespace

std::shared_ptr<UpdatePromptView> UpdatePromptView::make(std::shared_ptr<UpdatePromptModel> m, UpdateApp a) {
    auto v = std::make_shared<UpdatePromptView>(std::move(m), std::move(a));
    // Kept out of the constructor because setUp() takes a weak reference to the view through
    // self(), which needs the shared pointer to exist.
    v->setUp();
    return v;
}

UpdatePromptView::UpdatePromptView(std::shared_ptr<UpdatePromptModel> m, UpdateApp a)
    : ns::View(cg::Rect(0, 0, 500, 170)), model(std::move(m)), app(std::move(a)) {}

void UpdatePromptView::setUp() {
    titleLabel = wrapping(15, ct::fontweight::semibold, ns::Color::labelColor(), false);
    detailLabel = wrapping(13, ct::fontweight::regular, ns::Color::secondaryLabelColor(), true);
    footer = UpdateFooterView::make(model, app);
    if (app.makeIcon) icon = app.makeIcon();
    // Reached when the app gives no icon maker or the maker returns null; the plain image is shown
    // instead.
    if (!icon) {
        auto image = std::make_shared<ns::ImageView>();
        image->setImage(app.icon);
        image->setImageScaling(ns::ImageScaling::proportionallyUpOrDown);
        icon = image;
    }
    icon->setAccessibilityElement(false);
    for (auto& v : std::vector<std::shared_ptr<ns::View>>{icon, titleLabel, detailLabel, footer}) addSubview(v);
    // The view owns the model and the model keeps its observers, so a strong capture would form a
    // cycle. Once the view is gone, the observer does nothing.
    std::weak_ptr<UpdatePromptView> weak = std::static_pointer_cast<UpdatePromptView>(self());
    model->observers.push_back([weak](UpdatePromptModel::Change c) {
        if (auto v = weak.lock()) v->modelChanged(c);
    });
    showsChangelog = model->showsChangelog();
    if (showsChangelog) installChangelog(false);
    // onHeight cannot be set yet at this point, so no height is reported; the owner has to ask
    // preferredHeight() for the first one.
    refreshTexts();
}

std::string UpdatePromptView::releaseLabel(const UpdatePromptModel::Release& r) const {
    // The build is added just when the offered and installed versions read the same: version 2.1
    // with build 57 over an installed 2.1 gives "2.1 (57)". installedLabel() applies the same test
    // to the other side, so the two can be told apart.
    if (r.version == app.version && !r.build.empty() && r.build != r.version) return r.version + " (" + r.build + ")";
    return r.version;
}

std::string UpdatePromptView::installedLabel() const {
    const auto& r = model->release();
    if (r && r->version == app.version && !app.build.empty() && app.build != app.version) return app.version + " (" + app.build + ")";
    return app.version;
}

std::string UpdatePromptView::titleText() const {
    const auto& r = model->release();
    switch (model->phase()) {
    case Phase::available:
    case Phase::downloading:
    case Phase::extracting:
        if (r) return app.name + " " + releaseLabel(*r) + " is available";
        break;
    case Phase::readyToInstall:
    case Phase::installing:
        if (r) return app.name + " " + releaseLabel(*r) + " is ready to install";
        break;
    case Phase::failed: break;
    }
    // Reached in the failed phase, and in any other phase while no release is set.
    return model->message();
}

std::string UpdatePromptView::detailText() const {
    switch (model->phase()) {
    case Phase::failed: return model->detail();
    case Phase::readyToInstall:
    case Phase::installing: return "Restart " + app.name + " to finish installing.";
    default: return "You have version " + installedLabel() + ".";
    }
}

void UpdatePromptView::refreshTexts() {
    titleLabel->setStringValue(titleText());
    const std::string detail = detailText();
    // An empty detail becomes one space, so the label still has text to measure.
    detailLabel->setStringValue(detail.empty() ? " " : detail);
    setNeedsLayout(true);
    if (onHeight) onHeight(preferredHeight());
}

std::pair<double, double> UpdatePromptView::textHeights() const {
    // The fitting height depends on where the text wraps, so the width is set again before each
    // measurement.
    titleLabel->setPreferredMaxLayoutWidth(labelWidth);
    detailLabel->setPreferredMaxLayoutWidth(labelWidth);
    return {titleLabel->fittingSize().height, detailLabel->fittingSize().height};
}

// With heights 18 and 16 the block is 37, so content stays at the icon's 88: iconY is 11.5, titleY
// 37 and compactHeight 99.5 + 70 = 169.5. A block of 120 becomes the content itself and moves the
// icon down to 27.5.
UpdatePromptView::Header UpdatePromptView::header(double tH, double dH) {
    const double block = tH + 3 + dH, content = std::max(block, 88.0);
    return {content, halfRound((content - 88) * 0.5 + headerInset), halfRound((content - block) * 0.5 + headerInset),
            halfRound(content + headerInset) + 70};
}

double UpdatePromptView::preferredHeight() const {
    if (showsChangelog) return fullHeight;
    const auto [t, d] = textHeights();
    return header(t, d).compactHeight;
}

void UpdatePromptView::modelChanged(UpdatePromptModel::Change change) {
    switch (change.kind) {
    case UpdatePromptModel::Change::Kind::content:
        if (changelog) {
            std::optional<UpdateReleaseNotes> now;
            if (model->release()) now = model->release()->notes;
            // Failure texts arrive as content changes too, so the sections are rebuilt only when
            // the notes differ; otherwise the reader's expanded sections stay as they are.
            const bool same = changelog->notes == now;
            changelog->notes = std::move(now);
            if (!same) {
                changelog->resetExpanded();
                changelog->rebuildSections();
            }
        }
        refreshTexts();
        syncChangelog();
        return;
    case UpdatePromptModel::Change::Kind::phase:
        footer->phaseChanged(change.from, model->phase());
        refreshTexts();
        syncChangelog();
        return;
    // Progress alters neither texts nor height, so only the morph is updated. A missing value
    // leaves the resting progress as it was.
    case UpdatePromptModel::Change::Kind::progress:
        footer->morph->setProgress(model->progress());
        if (footer->morph->isBar) {
            if (auto p = model->progress()) footer->morph->restingProgress = *p;
            footer->morph->updateFill(false);
        }
        return;
    }
}

void UpdatePromptView::syncChangelog() {
    const bool wanted = model->showsChangelog();
    if (wanted == showsChangelog) return;
    showsChangelog = wanted;
    if (!wanted && changelog) {
        // Cleared at once, so layout() and later model changes no longer touch the fading view.
        // The view hierarchy keeps it until the completion removes it, and new notes can be
        // installed meanwhile as a separate view.
        auto leaving = std::move(changelog);
        changelog.reset();
        std::weak_ptr<UpdateChangelogView> weak = leaving;
        ns::AnimationContext::runAnimationGroup(
            [&](ns::AnimationContext& context) {
                context.setDuration(0.4);
                leaving->animator().setAlphaValue(0);
            },
            [weak] {
                if (auto v = weak.lock()) v->removeFromSuperview();
            });
    }
    if (wanted) installChangelog(true);
    setNeedsLayout(true);
    // refreshTexts() has already reported a height under the old flag; this report replaces it
    // with the one for the new state.
    if (onHeight) onHeight(preferredHeight());
}

void UpdatePromptView::installChangelog(bool animated) {
    std::optional<UpdateReleaseNotes> notes;
    if (model->release()) notes = model->release()->notes;
    changelog = UpdateChangelogView::make(std::move(notes), changelogHeight);
    // Placed beneath the footer so that the footer's controls stay on top.
    addSubview(changelog, ns::WindowOrderingMode::below, footer);
    if (!animated) return;
    changelog->setAlphaValue(0);
    auto shown = changelog;
    ns::AnimationContext::runAnimationGroup([&](ns::AnimationContext& context) {
        context.setDuration(0.4);
        context.setTimingFunction(changelogCurve());
        shown->animator().setAlphaValue(1);
    });
}

void UpdatePromptView::layout() {
    ns::View::layout();
    const double W = bounds().width(), H = bounds().height();
    const auto [tH, dH] = textHeights();
    const Header h = header(tH, dH);
    icon->setFrame({11.5, h.iconY, 88, 88});
    titleLabel->setFrame({105, h.titleY, labelWidth, tH});
    detailLabel->setFrame({105, h.titleY + tH + 3, labelWidth, dH});
    // Without notes the footer follows the compact height, even in a view that is still taller,
    // but never goes past the bottom edge. It starts 56 above that line and is 36 high, leaving 20
    // below it.
    const double footerBottom = showsChangelog ? H : std::min(h.compactHeight, H);
    footer->setFrame({20, footerBottom - 56, W - 40, 36});
    if (changelog) {
        // With content 88 and notes shown, top is 95.5; in a view 600 high that leaves 600 - 70 -
        // 95.5 = 434.5, which equals changelogHeight. In a view too short for the notes the height
        // stops at 0.
        const double top = halfRound(h.content + headerInset - (showsChangelog ? 4 : 0));
        changelog->setFrame({0, top, W, std::max(H - 70 - top, 0.0)});
    }
}

} // namespace corvane
