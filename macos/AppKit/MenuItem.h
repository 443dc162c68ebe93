#pragma once
// A menu item: title, key equivalent with its modifier mask, an action (a selector sent to a
// target or up the responder chain, or a closure), state, image, submenu.
// NSMenuItem's `state` and `image` keep their names; the separator is `separatorItem()`.

#include "AppKit/Event.h"
#include "Foundation/Any.h"
#include "ObjC/Object.h"

#include <functional>
#include <memory>
#include <string>

namespace ns {

class Image;
class Menu;
class Responder;

enum class ControlStateValue : std::int64_t { mixed = -1, off = 0, on = 1 };

class MenuItem : public objc::Object {
public:
    static std::shared_ptr<MenuItem> make(std::string title, std::string action = "", std::string keyEquivalent = "");
    static std::shared_ptr<MenuItem> separatorItem();

    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    bool isSeparatorItem() const { return separator_; }

    // The selector, e.g. "performClose:"; empty for none.
    const std::string& action() const { return action_; }
    void setAction(std::string selector) { action_ = std::move(selector); }
    // The target; null sends the action up the key window's responder chain.
    std::shared_ptr<Responder> target() const { return target_.lock(); }
    void setTarget(const std::shared_ptr<Responder>& t) { target_ = t; }
    // A closure run instead of the selector when set.
    std::function<void(const std::shared_ptr<MenuItem>&)> onAction;

    const std::string& keyEquivalent() const { return keyEquivalent_; }
    void setKeyEquivalent(std::string k) { keyEquivalent_ = std::move(k); }
    std::uint64_t keyEquivalentModifierMask() const { return modifierMask_; }
    void setKeyEquivalentModifierMask(std::uint64_t m) { modifierMask_ = m; }

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool on) { hidden_ = on; }
    bool isHighlighted() const { return highlighted_; }
    ControlStateValue state() const { return state_; }
    void setState(ControlStateValue s) { state_ = s; }
    std::int64_t tag() const { return tag_; }
    void setTag(std::int64_t t) { tag_ = t; }
    std::shared_ptr<Image> image() const { return image_; }
    void setImage(std::shared_ptr<Image> i) { image_ = std::move(i); }
    const ns::Any& representedObject() const { return represented_; }
    void setRepresentedObject(ns::Any v) { represented_ = std::move(v); }
    const std::string& toolTip() const { return toolTip_; }
    void setToolTip(std::string t) { toolTip_ = std::move(t); }

    std::shared_ptr<Menu> submenu() const { return submenu_; }
    void setSubmenu(std::shared_ptr<Menu> m);
    bool hasSubmenu() const { return submenu_ != nullptr; }
    std::shared_ptr<Menu> menu() const { return menu_.lock(); }

    // Whether a key event matches the key equivalent and its modifier mask (an upper-case
    // letter equivalent implies Shift).
    bool matches(const Event& event) const;
    // As a click: highlights, runs the closure or sends the action. True when something ran.
    bool performAction();

    MenuItem();

private:
    friend class Menu;
    std::string title_, action_, keyEquivalent_, toolTip_;
    std::weak_ptr<Responder> target_;
    std::uint64_t modifierMask_ = modifierflag::command;
    bool enabled_ = true, hidden_ = false, highlighted_ = false, separator_ = false;
    ControlStateValue state_ = ControlStateValue::off;
    std::int64_t tag_ = 0;
    std::shared_ptr<Image> image_;
    ns::Any represented_;
    std::shared_ptr<Menu> submenu_;
    std::weak_ptr<Menu> menu_;
};

} // namespace ns
