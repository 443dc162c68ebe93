#pragma once
// The controller of one view (NSViewController): the view, made by loadView when first asked
// for (an empty view unless a subclass makes another), a title, a preferred content size and
// the appearance hooks a presenter (a popover) calls. Main thread only.

#include "AppKit/Responder.h"
#include "CoreGraphics/Rect.h"
#include "Foundation/Any.h"

#include <memory>
#include <string>

namespace ns {

class View;

class ViewController : public Responder {
public:
    ViewController();
    ~ViewController() override;

    // Loads the view when there is none yet.
    std::shared_ptr<View> view();
    void setView(std::shared_ptr<View> v);
    bool isViewLoaded() const { return static_cast<bool>(view_); }
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}
    virtual void viewDidDisappear() {}

    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    // Zero unless set: presenters then use the view's size.
    cg::Size preferredContentSize() const { return preferred_; }
    void setPreferredContentSize(cg::Size s) { preferred_ = s; }
    const ns::Any& representedObject() const { return represented_; }
    void setRepresentedObject(ns::Any o) { represented_ = std::move(o); }

protected:
    explicit ViewController(std::string_view className);

private:
    std::shared_ptr<View> view_;
    std::string title_;
    cg::Size preferred_{0, 0};
    ns::Any represented_;
};

} // namespace ns
