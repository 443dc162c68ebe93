/*
 * Creates the view lazily; one installed through setView beforehand skips both loadView and
 * viewDidLoad.
 */
#include "AppKit/ViewController.h"

#include "AppKit/View.h"

namespace ns {

ViewController::ViewController() : ViewController("NSViewController") {}
ViewController::ViewController(std::string_view className) : Responder(className) {}
ViewController::~ViewController() = default;

std::shared_ptr<View> ViewController::view() {
    if (!view_) {
        loadView();
        // An overriding loadView may leave view_ null; filling it here lets viewDidLoad call
        // view() without recursing.
        if (!view_) view_ = View::make<View>();
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> v) { view_ = std::move(v); }

void ViewController::loadView() { view_ = View::make<View>(); }

} // namespace ns
