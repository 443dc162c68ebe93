#pragma once
// The platform's search field fitted into the glass pill. While its cell is bezeled all three
// classes behave as the platform's; a borderless (not bezeled) cell lays its text, magnifier
// and cancel button out on the pill's geometry and edits with a field editor of its own that
// draws without font smoothing. The field can be made inert, and tells its owner when it takes
// the keyboard. Main thread only.

#include "AppKit/SearchField.h"
#include "AppKit/SearchFieldCell.h"
#include "AppKit/TextView.h"

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

// A field editor that draws its text unsmoothed, as the glass under it would fringe it.
class PillFieldEditor final : public ns::TextView {
public:
    PillFieldEditor(cg::Rect frame, const std::shared_ptr<ns::TextContainer>& container);

    void draw(const cg::Rect& dirtyRect) override;

    // The editor's own text system, held for the editor's life (the container only points back).
    std::shared_ptr<ns::TextStorage> storage;
};

class NativeSearchFieldCell final : public ns::SearchFieldCell {
public:
    struct Measured {
        std::shared_ptr<ns::Image> image;
        double scale = 0;
        std::optional<cg::Rect> ink;
    };

    NativeSearchFieldCell() = default;

    cg::Rect searchTextRect(const cg::Rect& bounds) const override;
    cg::Rect searchButtonRect(const cg::Rect& bounds) const override;
    cg::Rect cancelButtonRect(const cg::Rect& bounds) const override;
    cg::Rect drawingRect(const cg::Rect& bounds) const override;
    void drawInterior(const cg::Rect& frame, ns::View& view) override;

    std::shared_ptr<ns::TextView> fieldEditorForView(ns::View& view) override;
    void selectWithFrame(const cg::Rect& frame, ns::View& view, const std::shared_ptr<ns::TextView>& editor,
                         const std::shared_ptr<ns::TextViewDelegate>& delegate, long start, long length) override;
    void editWithFrame(const cg::Rect& frame, ns::View& view, const std::shared_ptr<ns::TextView>& editor,
                       const std::shared_ptr<ns::TextViewDelegate>& delegate, const ns::Event* event) override;

    // The magnifier's ink, last measured for one image at one scale.
    const std::optional<Measured>& measured() const { return measured_; }
    // How many times the magnifier's ink was measured (tests).
    int measurements() const { return measurements_; }
    // The cell's own field editor; null until first asked for.
    const std::shared_ptr<PillFieldEditor>& editor() const { return editor_; }

private:
    // The window's backing scale, 2 without a control view or window; `raised` keeps it at 1 or more.
    double scale(bool raised) const;
    bool rightToLeft() const;
    cg::Rect fitVertically(const cg::Rect& r, const cg::Rect& bounds) const;

    std::shared_ptr<PillFieldEditor> editor_;
    mutable std::optional<Measured> measured_;
    mutable int measurements_ = 0;
};

class NativeSearchField final : public ns::SearchField {
public:
    explicit NativeSearchField(cg::Rect frame = {});

    // Called after the field has become first responder.
    std::function<void()> onFocus;
    // The field refuses the keyboard.
    bool isInert = false;

    std::shared_ptr<NativeSearchFieldCell> nativeCell();

    bool acceptsFirstResponder() const override;
    bool canBecomeKeyView() const override;
    bool becomeFirstResponder() override;

protected:
    // The field's cell class; the only one it takes.
    std::shared_ptr<ns::Cell> makeCell() override { return std::make_shared<NativeSearchFieldCell>(); }
};

} // namespace corvane
