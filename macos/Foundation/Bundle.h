#pragma once
// A bundle folder, Name.app/Contents/{Info.plist, MacOS/, Resources/} (plug-ins have the same
// shape under other extensions): its identifier, info dictionary, resources, and its
// executable, a shared object loaded with dlopen.

#include "URL.h"
#include "Value.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace objc {
class Class;
}

namespace ns {

class Bundle final {
public:
    // The bundle around the running executable when it sits in X.app/Contents/MacOS/, else
    // the executable's folder (with no identifier), unless a test has set one.
    static std::shared_ptr<Bundle> main();
    // Null restores the bundle found from the executable.
    static void setMain(std::shared_ptr<Bundle> bundle);
    // Null when `url` is not an existing folder.
    static std::shared_ptr<Bundle> make(const URL& url);

    const URL& bundleURL() const { return url_; }
    std::optional<std::string> bundleIdentifier() const;  // CFBundleIdentifier
    // Info.plist as read when the bundle was made; empty when missing or malformed.
    const Value::Dictionary& infoDictionary() const { return info_; }
    std::optional<Value> objectForInfoDictionaryKey(std::string_view key) const;

    URL contentsURL() const;
    URL resourceURL() const;  // Contents/Resources
    // Contents/MacOS/<CFBundleExecutable>; absent without that key.
    std::optional<URL> executableURL() const;
    // Resources/<subdirectory>/<name>.<extension> when it exists. An empty extension means
    // `name` is the whole file name.
    std::optional<URL> url(std::string_view name, std::string_view extension, std::string_view subdirectory = {}) const;
    // No string tables are shipped: the lookup gives `value` when given, else the key.
    std::string localizedString(std::string_view key, std::string_view value = {}, std::string_view table = {}) const;

    // dlopen()s the executable once (never unloaded, as on the platform). False with the
    // loader's reason when it cannot be loaded.
    bool load();
    bool isLoaded() const;
    std::string loadError() const;
    // A symbol of the loaded executable; null before load() or when absent.
    void* symbol(const std::string& name) const;
    // NSPrincipalClass from the info dictionary.
    std::optional<std::string> principalClassName() const;
    // Loads the executable (its static initialisers register its classes), then looks the
    // principal class up by name; null when either fails or the class is not registered.
    std::shared_ptr<objc::Class> principalClass();

    Bundle(URL url, Value::Dictionary info) : url_(std::move(url)), info_(std::move(info)) {}

private:
    const URL url_;
    const Value::Dictionary info_;
    mutable std::mutex lock_;
    void* handle_ = nullptr;  // guarded by lock_
    std::string loadError_;   // guarded by lock_
};

} // namespace ns
