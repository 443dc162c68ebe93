#include "DockMenu/FlatteningHook.h"

#include "DockMenu/DockMenuItem.h"

#include "AppKit/Application.h"
#include "ObjC/Runtime.h"

#include <string>

namespace corvane {

namespace {

constexpr const char* flattenSelector = "_flattenMenuItem:flatList:extraUpdateFlags:";

// Written on the main thread only; it leaves `untried` once and never goes back.
FlatteningHookState state = FlatteningHookState::untried;

// (receiver, selector, menu item, flat list, update flags) returning an object or a dictionary.
bool hasExpectedShape(const objc::Method& method)
{
    const std::string returned = method.returnType();
    const std::string list = method.argumentType(3);
    return method.numberOfArguments() == 5 && (returned == "@" || returned.starts_with("^{__CFDictionary")) &&
           method.argumentType(2) == "@" && !list.empty() && (list[0] == '@' || list[0] == '^') &&
           method.argumentType(4) == "Q";
}

} // namespace

FlatteningHookState flatteningHookState() { return state; }

bool installFlatteningHook()
{
    if (state != FlatteningHookState::untried)
        return state == FlatteningHookState::installed;
    // The application's class is registered with the framework's first use.
    (void)ns::Application::shared();
    const auto application = objc::lookUpClass("NSApplication");
    const auto method = application ? application->instanceMethod(flattenSelector) : nullptr;
    if (!method || !hasExpectedShape(*method)) {
        state = FlatteningHookState::refused;
        return false;
    }
    const objc::Implementation kept = method->implementation();
    method->setImplementation([kept](objc::Object& self, std::vector<ns::Any>& arguments) -> ns::Any {
        ns::Any result = kept ? kept(self, arguments) : ns::Any();
        const auto item = arguments.empty() ? nullptr : arguments[0].object<DockMenuItem>();
        if (item && item->icon && !result.isEmpty())
            return item->flattened(result);
        return result;
    });
    state = FlatteningHookState::installed;
    return true;
}

} // namespace corvane
