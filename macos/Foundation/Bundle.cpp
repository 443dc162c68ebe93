/*
 * Finds a bundle folder, reads its info dictionary once, and answers from these where its files
 * are and what its code exports. Every bundle here comes from make(), which main() also reaches
 * for the running executable. The URL and dictionary never change afterwards, so lookups in them
 * take no lock; the dlopen handle and last error do change, and lock_ guards both. symbol() gives
 * null until load() has succeeded, while principalClass() calls load() itself.
 */
#include "Bundle.h"

#include "FileManager.h"

#include "ObjC/Runtime.h"

#include <climits>
#include <dlfcn.h>
#include <unistd.h>

namespace ns {

namespace {

// Built on first use, so main() and setMain() work even from another file's static initialisers.
std::mutex& mainLock()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<Bundle>& mainOverride()
{
    static std::shared_ptr<Bundle> b;
    return b;
}

std::shared_ptr<Bundle> bundleOfExecutable()
{
    // readlink writes no terminator and returns the length, so the buffer starts at full size and
    // is cut down below.
    std::string exe(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (n <= 0)
        return nullptr;
    exe.resize(static_cast<std::size_t>(n));
    const URL macos = URL::fileURL(exe, false).deletingLastPathComponent();
    const URL contents = macos.deletingLastPathComponent();
    // For /Apps/X.app/Contents/MacOS/X the two parents are named MacOS and Contents, so the bundle
    // is /Apps/X.app. Any other layout, or a failed make(), falls back to the executable's own
    // folder.
    if (macos.lastPathComponent() == "MacOS" && contents.lastPathComponent() == "Contents")
        if (auto b = Bundle::make(contents.deletingLastPathComponent()))
            return b;
    return Bundle::make(macos);
}

} // namespace

std::shared_ptr<Bundle> Bundle::main()
{
    std::lock_guard guard(mainLock());
    if (mainOverride())
        return mainOverride();
    // Searched for once, at the first call without an override, and kept even when null; clearing
    // the override brings the same object back.
    static const std::shared_ptr<Bundle> found = bundleOfExecutable();
    return found;
}

void Bundle::setMain(std::shared_ptr<Bundle> bundle)
{
    std::lock_guard guard(mainLock());
    mainOverride() = std::move(bundle);
}

std::shared_ptr<Bundle> Bundle::make(const URL& url)
{
    bool isDirectory = false;
    if (!url.isFileURL() || !FileManager::defaultManager().fileExists(url.path(), isDirectory) || !isDirectory)
        return nullptr;
    const URL dir = URL::fileURL(url.path(), true).standardized();
    Value::Dictionary info;
    // Without a readable dictionary here the bundle is still made, with an empty info_.
    if (auto v = plist::readFile(dir.appendingPathComponent("Contents/Info.plist").path()); v && v->isDictionary())
        info = std::move(*v->dictionaryValue());
    return std::make_shared<Bundle>(dir, std::move(info));
}

std::optional<std::string> Bundle::bundleIdentifier() const
{
    auto it = info_.find("CFBundleIdentifier");
    if (it == info_.end() || !it->second.isString())
        return std::nullopt;
    return *it->second.stringValue();
}

std::optional<Value> Bundle::objectForInfoDictionaryKey(std::string_view key) const
{
    auto it = info_.find(key);
    if (it == info_.end())
        return std::nullopt;
    return it->second;
}

URL Bundle::contentsURL() const { return url_.appendingPathComponent("Contents", true); }

URL Bundle::resourceURL() const { return contentsURL().appendingPathComponent("Resources", true); }

std::optional<URL> Bundle::executableURL() const
{
    auto it = info_.find("CFBundleExecutable");
    if (it == info_.end() || !it->second.isString())
        return std::nullopt;
    const std::string& name = *it->second.stringValue();
    if (name.empty() || name.find('/') != std::string::npos)
        return std::nullopt;
    return contentsURL().appendingPathComponent("MacOS", true).appendingPathComponent(name);
}

std::optional<URL> Bundle::url(std::string_view name, std::string_view extension, std::string_view subdirectory) const
{
    // Names come from callers, not users, but keep lookups inside the bundle all the same.
    auto escapes = [](std::string_view s) {
        // Purely textual, so "a../b" is refused too. An empty string passes, which lets the
        // subdirectory be left out.
        return s == ".." || s.find("../") != std::string_view::npos || s.substr(0, 1) == "/" ||
               (s.size() >= 3 && s.substr(s.size() - 3) == "/..");
    };
    if (name.empty() || escapes(name) || escapes(subdirectory) || extension.find('/') != std::string_view::npos)
        return std::nullopt;
    URL dir = resourceURL();
    if (!subdirectory.empty())
        dir = dir.appendingPathComponent(subdirectory, true);
    std::string file(name);
    if (!extension.empty()) {
        file += '.';
        file += extension;
    }
    bool isDirectory = false;
    const URL candidate = dir.appendingPathComponent(file);
    if (!FileManager::defaultManager().fileExists(candidate.path(), isDirectory))
        return std::nullopt;
    // Rebuilt with what the disk says, so a resource that is a folder gets a directory URL.
    return URL::fileURL(candidate.path(), isDirectory);
}

std::string Bundle::localizedString(std::string_view key, std::string_view value, std::string_view) const
{
    return std::string(value.empty() ? key : value);
}

bool Bundle::load()
{
    std::lock_guard guard(lock_);
    // A failed attempt leaves handle_ null, so a later call tries again.
    if (handle_)
        return true;
    auto exe = executableURL();
    if (!exe) {
        loadError_ = "the bundle names no executable";
        return false;
    }
    ::dlerror();
    // RTLD_NOW makes an unresolved function fail here, with a reason, rather than when first
    // called. RTLD_LOCAL keeps the symbols out of global lookup, so symbol() goes through handle_.
    // Static initialisers run inside this call with lock_ held, so they must not call this
    // bundle's load(), isLoaded() or symbol().
    handle_ = ::dlopen(exe->path().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = ::dlerror();
        loadError_ = why ? why : "dlopen failed";
        return false;
    }
    loadError_.clear();
    return true;
}

std::string Bundle::loadError() const
{
    std::lock_guard guard(lock_);
    return loadError_;
}

bool Bundle::isLoaded() const
{
    std::lock_guard guard(lock_);
    return handle_ != nullptr;
}

void* Bundle::symbol(const std::string& name) const
{
    std::lock_guard guard(lock_);
    return handle_ ? ::dlsym(handle_, name.c_str()) : nullptr;
}

std::optional<std::string> Bundle::principalClassName() const
{
    auto it = info_.find("NSPrincipalClass");
    if (it == info_.end() || !it->second.isString())
        return std::nullopt;
    return *it->second.stringValue();
}

} // namespace ns

namespace ns {

std::shared_ptr<objc::Class> Bundle::principalClass()
{
    auto name = principalClassName();
    if (!name || !load())
        return nullptr;
    return objc::lookUpClass(*name);
}

} // namespace ns
