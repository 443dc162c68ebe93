/*
 * Sets the pointer shape and switches the connection property that lets it show from the
 * background. Both wear and allowInBackground go through setProperty and record a change in
 * rememberedOn only when the call succeeded, so a failed switch is tried again next time. Reading
 * the property back uses neither of them.
 */
#include "Platform/PointerShape.h"
#include "Platform/WindowServerCalls.h"

#include "Private/Resolver/Resolver.h"

namespace corvane {

namespace {

using namespace windowserver;

constexpr const char* propertyKey = "SetsCursorInBackground";

// Main thread only, like every pointer change.
bool rememberedOn = false;

// Sets the property on the main connection (on itself); true when the call succeeded.
bool setProperty(bool on)
{
    auto mainConnection = priv::function<MainConnectionID>("SLSMainConnectionID");
    auto set = priv::function<SetConnectionProperty>("SLSSetConnectionProperty");
    if (!mainConnection || !set)
        return false;
    const auto connection = mainConnection();
    const ns::Value value(on);
    return set(connection, connection, propertyKey, &value) == 0;
}

} // namespace

void PointerShape::wear(const std::shared_ptr<ns::Cursor>& cursor)
{
    if (!cursor) {
        ns::Cursor::arrow()->set();
        allowInBackground(false);
        return;
    }
    // The property is switched before the cursor is set, so the shape already counts in the
    // background; if switching fails, the cursor is set all the same.
    if (!rememberedOn && setProperty(true))
        rememberedOn = true;
    cursor->set();
}

void PointerShape::allowInBackground(bool allowed)
{
    // Skips the window server call when the wanted state is the one last set successfully.
    if (allowed == rememberedOn)
        return;
    if (setProperty(allowed))
        rememberedOn = allowed;
}

std::optional<bool> PointerShape::allowedInBackground()
{
    auto mainConnection = priv::function<MainConnectionID>("SLSMainConnectionID");
    auto copy = priv::function<CopyConnectionProperty>("SLSCopyConnectionProperty");
    if (!mainConnection || !copy)
        return std::nullopt;
    const auto connection = mainConnection();
    ns::Value* raw = nullptr;
    const auto error = copy(connection, connection, propertyKey, &raw);
    // Adopted before the error is looked at, so a value handed over along with an error is held
    // too.
    const auto value = adopt(raw);
    if (error != 0 || !value)
        return std::nullopt;
    // The property may come back as a boolean or as a number, where anything but 0 means on.
    if (auto b = value->boolValue())
        return *b;
    if (auto n = value->numberAsDouble())
        return *n != 0;
    return std::nullopt;
}

} // namespace corvane
