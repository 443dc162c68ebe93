/*
 * Connects key presses to the actions of the registered instances. make enters an instance in the
 * registry under its identifier, and register_ passes that identifier to the event manager with
 * the key combination. On a press the shared handler reads the identifier back and queues a lookup
 * on the main queue, which runs the action it finds.
 */
#include "WayIn/GlobalHotKey.h"

#include "Dispatch/MainLoop.h"
#include "Dispatch/Queue.h"

#include <map>

namespace corvane {

namespace {

// Main-thread state shared by every instance.
std::uint32_t nextID = 1;
std::map<std::uint32_t, std::shared_ptr<GlobalHotKey>>& registry() {
    static std::map<std::uint32_t, std::shared_ptr<GlobalHotKey>> instances;
    return instances;
}
carbon::EventHandlerRef installedHandler = nullptr;

// Runs inside the event manager: it reads the identifier and hands the rest to the main queue,
// so an action never runs inside the Carbon callback.
carbon::OSStatus hotKeyPressed(carbon::EventHandlerCallRef, carbon::EventRef event, void*) {
    carbon::EventHotKeyID hotKey;
    const auto status = carbon::getEventParameter(event, carbon::kEventParamDirectObject, carbon::typeEventHotKeyID,
                                                  nullptr, sizeof hotKey, nullptr, &hotKey);
    if (status != carbon::noErr) return status;
    const std::uint32_t id = hotKey.id;  // the signature is not compared
    dispatch::main().async([id] {
        // The lookup happens when the block runs, not at the press, so it uses the action set by
        // then and does nothing if the identifier is gone.
        const auto& instances = registry();
        if (auto found = instances.find(id); found != instances.end()) {
            // A copy, so an action that replaces itself finishes running.
            auto action = found->second->action;
            if (action) action();
        }
    });
    return carbon::noErr;
}

// The handle is stored only on success, so after a failure the next make tries again; until then
// register_ returns false.
void installHandlerIfNeeded() {
    if (installedHandler) return;
    const carbon::EventTypeSpec pressed{carbon::kEventClassKeyboard, carbon::kEventHotKeyPressed};
    carbon::EventHandlerRef handler = nullptr;
    if (carbon::installEventHandler(carbon::getApplicationEventTarget(), hotKeyPressed, 1, &pressed, nullptr,
                                    &handler) == carbon::noErr)
        installedHandler = handler;
}

} // namespace

std::shared_ptr<GlobalHotKey> GlobalHotKey::make() {
    dispatch::assertMain();
    auto key = std::make_shared<GlobalHotKey>(nextID++);
    registry().emplace(key->id(), key);
    installHandlerIfNeeded();
    return key;
}

bool GlobalHotKey::register_(std::optional<HotKeyCombo> combo) {
    dispatch::assertMain();
    // The old registration goes first, so an instance never holds two. It is not restored if the
    // new one fails.
    unregister();
    if (!combo) return true;
    if (!installedHandler) return false;
    carbon::EventHotKeyRef ref = nullptr;
    status_ = carbon::registerEventHotKey(combo->keyCode, combo->carbonModifiers(), {signature, id_},
                                          carbon::getApplicationEventTarget(), 0, &ref);
    // A null reference counts as failure even with a good status. registration_ and combo_ are set
    // together below, so combo() has a value exactly while isRegistered() is true.
    if (status_ != carbon::noErr || !ref) return false;
    registration_ = ref;
    combo_ = combo;
    return true;
}

// A repeated call changes nothing. The identifier, action and registry entry stay, so the instance
// can be registered again.
void GlobalHotKey::unregister() {
    dispatch::assertMain();
    if (registration_) carbon::unregisterEventHotKey(registration_);
    registration_ = nullptr;
    combo_.reset();
}

void GlobalHotKey::resetForTesting() {
    // Dropping an instance does not release its registration, so each is unregistered before the
    // registry is cleared.
    for (auto& [id, key] : registry()) key->unregister();
    registry().clear();
    nextID = 1;
    if (installedHandler) carbon::removeEventHandler(installedHandler);
    installedHandler = nullptr;
}

} // namespace corvane
