#pragma once
// The release notes of the offered update inside the update prompt: one rounded section per
// notes section, each under a clickable header, collapsing to it and expanding with an
// animation. The leading sections that fit the height hint start expanded (the first one
// always). Along the top and bottom edges the content fades through a gradient mask and is
// blurred by a variable-blur backdrop, both in proportion to what lies beyond the edge; the
// blur needs private layer classes and goes quietly without them. Main thread only.

#include "AppKit/ScrollView.h"
#include "Foundation/NotificationCenter.h"
#include "QuartzCore/GradientLayer.h"
#include "Updates/KitSection.h"
#include "Updates/UpdateChangelogParts.h"
#include "Updates/UpdateReleaseNotes.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane {

class UpdateChangelogView final : public ns::View {
public:
    struct Section {
        std::string id;
        std::shared_ptr<KitSection> view;
        std::shared_ptr<UpdateSectionHeader> header;
    };
    struct Edges {
        double top = 0, bottom = 0;
        friend bool operator==(const Edges&, const Edges&) = default;
    };

    static std::shared_ptr<UpdateChangelogView> make(std::optional<UpdateReleaseNotes> notes, double height);
    UpdateChangelogView(std::optional<UpdateReleaseNotes> notes, double height);
    ~UpdateChangelogView() override;

    std::optional<UpdateReleaseNotes> notes;
    std::shared_ptr<ns::ScrollView> scroll;
    std::shared_ptr<KitFlippedView> document;
    double height;
    std::set<std::string> expanded;
    std::vector<Section> sections;
    std::shared_ptr<UpdateScrollEdgeBlur> topBlur, bottomBlur;
    std::shared_ptr<ca::Layer> mask;
    std::shared_ptr<ca::GradientLayer> topFade, bottomFade;
    std::shared_ptr<ca::Layer> middle;
    Edges edges;

    void resetExpanded();
    void rebuildSections();
    void toggle(const std::string& heading);
    static std::set<std::string> initialExpanded(const std::vector<UpdateReleaseNotes::Section>& sections, double height);
    // A note's estimated row height when the sections are chosen.
    static double estimate(const std::string& note);

    void layoutSections();
    void reveal(double top, double growth);
    void updateEdges();
    void scrolled() { updateEdges(); }

    bool isFlipped() const override { return true; }
    void layout() override;

    static constexpr double toggleDuration = 0.25;

private:
    void setUp();
    Section makeSection(const UpdateReleaseNotes::Section& section);
    std::shared_ptr<ns::NotificationCenter::Token> scrollObserver_;
};

} // namespace corvane
