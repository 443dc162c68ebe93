/*
 * Registers the AppKit class names and their superclasses with the Objective-C runtime layer,
 * along with the keys and methods that can be reached by name. Callers come in through
 * appkitClass, whose first call fills the registry and whose later calls only look names up. The
 * typed keys lead to getters and setters of the C++ objects, so a value read by name is the
 * object's own state. Menu flattening and the workspace's icon change are messages, handled by
 * functions attached once their class is registered.
 */
#include "AppKitClasses.h"

#include "AppKit/DockTile.h"
#include "AppKit/Image.h"
#include "AppKit/Screen.h"
#include "AppKit/ScrollView.h"
#include "AppKit/Menu.h"
#include "AppKit/MenuItem.h"
#include "AppKit/View.h"
#include "AppKit/Window.h"
#include "AppKit/Workspace.h"
#include "ObjC/Runtime.h"

#include <mutex>

namespace ns {

namespace {

// Flattens a menu item into the dictionary the Dock shows ("title", "enabled", "separator",
// "has-action" and, for a submenu, "submenu": its items' dictionaries). Each submenu item is
// flattened by sending the message again, so a replaced implementation sees every item. The
// flat list is carried for the platform's shape and not used here.
ns::Any flattenMenuItem(objc::Object& self, std::vector<ns::Any>& args) {
    auto item = args.empty() ? nullptr : args[0].object<MenuItem>();
    // A missing first argument, or one that is not a menu item, gives an empty value instead of a
    // dictionary.
    if (!item) return {};
    // An item counts as having an action when either its action() is non-empty or its onAction
    // callback is set.
    objc::AnyDictionary flat{{"title", ns::Any(item->title())},
                             {"enabled", ns::Any(item->isEnabled())},
                             {"separator", ns::Any(item->isSeparatorItem())},
                             {"has-action", ns::Any(!item->action().empty() || bool(item->onAction))}};
    // The "submenu" key is present only when the item has a submenu; a submenu with two items
    // gives an array of two dictionaries, and an empty one gives an empty array. The flat list and
    // flags are handed down as received, or as an empty value and 0 when the caller left them out.
    if (auto sub = item->submenu()) {
        objc::AnyArray children;
        for (auto& child : sub->items())
            children.push_back(self.perform("_flattenMenuItem:flatList:extraUpdateFlags:",
                                            {ns::Any::object(child), args.size() > 1 ? args[1] : ns::Any(), args.size() > 2 ? args[2] : ns::Any(0)}));
        flat["submenu"] = ns::Any::of(std::move(children));
    }
    return ns::Any::of(std::move(flat));
}

// Each superclass named here, apart from NSObject, is registered before the classes that name it;
// keep that order when adding one. Runs only through the once_flag in appkitClass, and finds
// classes with objc::classNamed because calling appkitClass from here would enter the same flag
// again and hang.
void registerAll() {
    objc::registerClass("NSResponder", "NSObject");
    objc::registerClass("NSApplication", "NSResponder");
    objc::registerClass("NSAppleEventDescriptor", "NSObject");
    // The class must be registered before it can be looked up for the method. The type encoding
    // declares an object result and, after self and the selector, two objects and an unsigned
    // 64-bit integer, matching the three arguments flattenMenuItem passes on for each child.
    if (auto app = objc::classNamed("NSApplication"))
        app->addMethod("_flattenMenuItem:flatList:extraUpdateFlags:", "@40@0:8@16@24Q32", flattenMenuItem);
    objc::registerClass("NSView", "NSResponder",
                        {objc::Key::typed<View>("alphaValue", [](const View& v) { return ns::Any(v.alphaValue()); },
                                                [](View& v, const ns::Any& a) {
                                                    // Returning false reports that the value was not
                                                    // accepted; alphaValue is then left as it was.
                                                    auto n = a.number();
                                                    if (!n) return false;
                                                    v.setAlphaValue(*n);
                                                    return true;
                                                }),
                         objc::Key::typed<View>("hidden", [](const View& v) { return ns::Any(v.isHidden()); },
                                                [](View& v, const ns::Any& a) {
                                                    // As with alphaValue, a value that does not read as
                                                    // a boolean is refused and the view stays as it was.
                                                    auto b = a.boolean();
                                                    if (!b) return false;
                                                    v.setHidden(*b);
                                                    return true;
                                                })});
    objc::registerClass("NSThemeFrame", "NSView");
    // Controls, their cells and the text system.
    objc::registerClass("NSControl", "NSView");
    objc::registerClass("NSButton", "NSControl");
    objc::registerClass("NSPopUpButton", "NSButton");
    objc::registerClass("NSSwitch", "NSControl");
    objc::registerClass("NSTextField", "NSControl");
    objc::registerClass("NSSearchField", "NSTextField");
    objc::registerClass("NSProgressIndicator", "NSView");
    objc::registerClass("NSText", "NSView");
    objc::registerClass("NSTextView", "NSText");
    objc::registerClass("NSCell", "NSObject");
    objc::registerClass("NSActionCell", "NSCell");
    objc::registerClass("NSButtonCell", "NSActionCell");
    objc::registerClass("NSTextFieldCell", "NSActionCell");
    objc::registerClass("NSSearchFieldCell", "NSTextFieldCell");
    objc::registerClass("NSTextStorage", "NSObject");
    objc::registerClass("NSLayoutManager", "NSObject");
    objc::registerClass("NSTextContainer", "NSObject");
    objc::registerClass("NSImageView", "NSView");
    // Scrolling.
    objc::registerClass("NSClipView", "NSView");
    objc::registerClass("NSScroller", "NSView");
    objc::registerClass("NSVisualEffectView", "NSView");
    objc::registerClass("NSViewController", "NSResponder");
    objc::registerClass("NSPopover", "NSResponder");
    objc::registerClass("NSScrollView", "NSView",
                        {objc::Key::typed<ScrollView>("allowedPocketEdges",
                                                      [](const ScrollView& v) { return ns::Any(v.allowedPocketEdges()); },
                                                      [](ScrollView& v, const ns::Any& a) {
                                                          auto n = a.number();
                                                          if (!n) return false;
                                                          // The edges are held as an integer, so a fraction in
                                                          // the number would be cut off towards zero.
                                                          v.setAllowedPocketEdges(std::int64_t(*n));
                                                          return true;
                                                      })});
    // These keys are given a getter and no setter: the values come from the window and cannot be
    // assigned by name.
    objc::registerClass("NSWindow", "NSResponder",
                        {objc::Key::typedReadOnly<Window>("_cornerRadius", [](const Window& w) { return ns::Any(w.cornerRadius()); }),
                         objc::Key::typedReadOnly<Window>("_hasActiveAppearanceIgnoringKeyFocus",
                                                          [](const Window& w) { return ns::Any(w.hasActiveAppearanceIgnoringKeyFocus()); }),
                         objc::Key::typedReadOnly<Window>("_hasActiveControls",
                                                          [](const Window& w) { return ns::Any(w.hasActiveControls()); })});
    objc::registerClass("NSPanel", "NSWindow");
    objc::registerClass("_NSPopoverWindow", "NSPanel");
    objc::registerClass("NSImage", "NSObject",
                        {objc::Key::typedReadOnly<Image>("CGImage", [](const Image& i) {
                            // Layers asking for the picture get it at the main screen's scale.
                            auto screen = Screen::main();
                            // With a main screen at scale 2 the picture is requested at 2; with no
                            // screen at all the scale falls back to 1.
                            return ns::Any::of(i.cgImage(nullptr, nullptr, screen ? screen->backingScaleFactor() : 1));
                        })});
    objc::registerClass("NSAccessibilityElement", "NSObject");
    objc::registerClass("NSMenu", "NSObject");
    objc::registerClass("NSMenuItem", "NSObject");
    // Unlike the typed keys, this one has no C++ getter or setter behind it, just a stored value
    // that starts as false.
    objc::registerClass("NSDockTile", "NSObject", {objc::Key::stored("usesIconServices", ns::Any(false))});
    objc::registerClass("NSRunningApplication", "NSObject");
    objc::registerClass("NSWorkspace", "NSObject");
    // Attached after registration, like the menu method. The encoding declares no result and one
    // object argument, which the handler ignores.
    if (auto ws = objc::classNamed("NSWorkspace"))
        ws->addMethod("_iconAppearanceConfigurationDidChange:", "v24@0:8@16", [](objc::Object& self, std::vector<ns::Any>&) {
            // The cast guards against a receiver that is not a Workspace, for which the message
            // does nothing. The empty value returned stands for the void result.
            if (auto w = dynamic_cast<Workspace*>(&self)) w->iconAppearanceConfigurationDidChange();
            return ns::Any();
        });
}

} // namespace

std::shared_ptr<objc::Class> appkitClass(std::string_view name) {
    static std::once_flag once;
    // If several threads make the first call together, one registers and the others wait, so none
    // of them looks up a name in a half-filled registry.
    std::call_once(once, registerAll);
    return objc::classNamed(name);
}

} // namespace ns
