// The icon appearance configuration class and the coordinated local notification centre.

#include "IconAppearance.h"

#include "CoreGraphics/Color.h"
#include "ObjC/Object.h"
#include "ObjC/Runtime.h"

#include <mutex>

namespace skylight {

namespace {

constexpr const char* configurationClass = "SLSIconAppearanceConfiguration";

// Guards both currentState and themesSettable. All three live in functions because the class is
// registered during static initialisation, and a function-local static is ready on first use. The
// mutex is not recursive, so currentIconAppearance must not be called while holding it.
std::mutex& stateLock()
{
    static std::mutex m;
    return m;
}
IconAppearance& currentState()
{
    static IconAppearance a;
    return a;
}
bool& themesSettable()
{
    static bool b = true;
    return b;
}

// One configuration: a snapshot of the system style that callers may copy and re-theme.
class Configuration final : public objc::Object {
public:
    // The appearance is taken by value, so later changes of the current state do not reach an
    // existing configuration.
    explicit Configuration(IconAppearance a) : objc::Object(objc::classNamed(configurationClass)), appearance(a) {}

    IconAppearance appearance; // guarded by the object's owner: configurations are used on one thread at a time
};

// An absent tint gives an empty Any; otherwise the four numbers go in as red, green, blue and
// alpha.
ns::Any tintObject(const IconAppearance& a)
{
    if (!a.tint)
        return {};
    const auto& t = *a.tint;
    return ns::Any::of(cg::Color::srgb(t[0], t[1], t[2], t[3]));
}

// Describes the class to the runtime: three keys, of which only the theme can be written, a
// factory that starts from the current appearance, then the copy and fetch methods.
void registerConfigurationClass()
{
    using objc::Key;
    auto theme = Key::typed<Configuration>(
        "iconAppearanceTheme", [](const Configuration& c) { return ns::Any(c.appearance.theme); },
        [](Configuration& c, const ns::Any& v) {
            // A value that does not read as an integer is the one case the setter reports as a
            // failure.
            const auto n = v.integer();
            if (!n)
                return false;
            bool settable;
            {
                // The lock covers only the shared flag; the configuration itself is not protected
                // by it.
                std::lock_guard g(stateLock());
                settable = themesSettable();
            }
            if (settable)
                c.appearance.theme = *n;
            return true; // a refused theme is quietly kept, as the system does
        });
    auto tint = Key::typedReadOnly<Configuration>("resolvedIconTintColor",
                                                  [](const Configuration& c) { return tintObject(c.appearance); });
    // What the icon services read when a descriptor applies the configuration.
    auto dark = Key::typedReadOnly<Configuration>("systemAppearanceIsDark",
                                                  [](const Configuration& c) { return ns::Any(c.appearance.systemDark); });
    auto cls = objc::registerClass(configurationClass, "NSObject", {theme, tint, dark},
                                   [] { return std::make_shared<Configuration>(currentIconAppearance()); });
    if (!cls)
        return;
    cls->addMethod("copy", "@16@0:8", [](objc::Object& self, std::vector<ns::Any>&) -> ns::Any {
        // A receiver of another type fails the cast and gets an empty answer.
        auto* c = dynamic_cast<Configuration*>(&self);
        if (!c)
            return {};
        // Copies the receiver's own appearance, not the current one, so a theme already set on it
        // carries over.
        return ns::Any::object(std::make_shared<Configuration>(c->appearance));
    });
    cls->addClassMethod("fetchCurrentIconAppearanceConfiguration", "@16@0:8",
                        [](objc::Class&, std::vector<ns::Any>&) -> ns::Any {
                            return ns::Any::object(std::make_shared<Configuration>(currentIconAppearance()));
                        });
}

// Registered when the library loads, as the platform's classes are.
const bool registered = (registerConfigurationClass(), true);

} // namespace

void setCurrentIconAppearance(const IconAppearance& appearance)
{
    std::lock_guard g(stateLock());
    currentState() = appearance;
}

IconAppearance currentIconAppearance()
{
    std::lock_guard g(stateLock());
    return currentState();
}

void setIconThemesSettable(bool settable)
{
    std::lock_guard g(stateLock());
    themesSettable() = settable;
}

const std::shared_ptr<ns::NotificationCenter>& coordinatedCenter()
{
    static const std::shared_ptr<ns::NotificationCenter> center = ns::NotificationCenter::make();
    return center;
}

void postIconAppearanceChange() { coordinatedCenter()->post(iconAppearanceChangeNotification); }
void postGlassAppearanceChange() { coordinatedCenter()->post(glassAppearanceChangeNotification); }

void resetIconAppearanceForTesting()
{
    std::lock_guard g(stateLock());
    // Both settings go back under one lock; configurations already handed out keep their
    // snapshots.
    currentState() = IconAppearance{};
    themesSettable() = true;
}

} // namespace skylight

ns::NotificationCenter* SLSCoordinatedLocalNotificationCenter(void) { return skylight::coordinatedCenter().get(); }
