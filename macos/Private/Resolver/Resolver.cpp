/*
 * Turns platform framework paths into library files, loads them, and looks up symbols by name. A
 * path passes through a registered mapping or a name derived from the framework path, then the
 * resulting file is loaded once and its handle reused. Tests can hide symbols or whole libraries
 * and read how often each was asked for. All of this lives in one process-wide state behind a
 * single non-recursive mutex, so a function that locks it must not be called while it is held.
 */
#include "Resolver.h"

#include <dlfcn.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string_view>

namespace priv {

namespace {

struct State {
    std::mutex mutex;
    std::map<std::string, std::string> mappings;
    std::map<std::string, void*> handles; // by file path; never closed
    std::set<std::string> hiddenSymbols;
    std::set<std::string> hiddenLibraries;
    std::map<std::string, std::size_t> lookups;
    std::map<std::string, std::size_t> opens;
};

// Never destroyed: stand-in libraries may resolve names from their own static destructors.
State& state()
{
    static State* const s = [] {
        alignas(State) static unsigned char storage[sizeof(State)];
        return ::new (storage) State();
    }();
    return *s;
}

// Counts the lookup before testing the hidden set, so hidden names and names that later fail to
// resolve show up in lookupCount too.
bool countAndCheckHidden(const char* name)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    ++s.lookups[name];
    return s.hiddenSymbols.count(name) != 0;
}

// "<Name>" out of ".../<Name>.framework/<Name>" or ".../<Name>.framework/Versions/<V>/<Name>".
// Only plain names are taken, so a path can never lead outside our library folder.
std::string frameworkName(std::string_view path)
{
    // Both roots reduce to the bare name, so a public and a private path of the same framework
    // yield the same result.
    static constexpr std::string_view roots[] = {"/System/Library/PrivateFrameworks/", "/System/Library/Frameworks/"};
    for (auto root : roots) {
        if (path.substr(0, root.size()) != root)
            continue;
        std::string_view rest = path.substr(root.size());
        const auto dot = rest.find(".framework/");
        if (dot == std::string_view::npos || dot == 0)
            return {};
        const std::string_view name = rest.substr(0, dot);
        for (char c : name)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
                return {};
        // For "QuartzCore.framework/Versions/A/QuartzCore" this starts as "Versions/A/QuartzCore";
        // the slash is found at 10, leaving "QuartzCore". An empty version, with the slash at 9,
        // is refused.
        std::string_view binary = rest.substr(dot + std::string_view(".framework/").size());
        if (binary.substr(0, 9) == "Versions/") {
            const auto slash = binary.find('/', 9);
            if (slash == std::string_view::npos || slash == 9)
                return {};
            binary = binary.substr(slash + 1);
        }
        // The last part must repeat the framework name, so paths to other files inside the bundle
        // give an empty result.
        return binary == name ? std::string(name) : std::string();
    }
    return {};
}

// Platform system paths have no meaning here beyond the frameworks we stand in for.
bool isPlatformSystemPath(std::string_view path) { return path.substr(0, 16) == "/System/Library/"; }

bool fileExists(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

} // namespace

std::string libraryDirectory()
{
    // An empty variable counts as unset. Otherwise the folder is that of the binary containing
    // this function, or the current directory if its path has no slash.
    if (const char* dir = std::getenv("PRIV_LIBRARY_DIR"); dir && *dir)
        return dir;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&libraryDirectory), &info) && info.dli_fname) {
        std::string self = info.dli_fname;
        const auto slash = self.rfind('/');
        if (slash != std::string::npos)
            return self.substr(0, slash);
    }
    return ".";
}

std::string mappedPath(const std::string& platformPath)
{
    {
        // A registered mapping wins over every derived path and is returned without checking that
        // the file exists.
        auto& s = state();
        std::lock_guard lock(s.mutex);
        if (auto it = s.mappings.find(platformPath); it != s.mappings.end())
            return it->second;
    }
    const std::string name = frameworkName(platformPath);
    // An empty result tells open() to refuse the path; paths outside the system folder pass
    // through unchanged.
    if (name.empty())
        return isPlatformSystemPath(platformPath) ? std::string() : platformPath;
    const std::string dir = libraryDirectory();
    const std::string privateLib = dir + "/libcorvane_Private_" + name + ".so";
    // Public frameworks that we stand in for as whole libraries ("QuartzCore") are ours too.
    const std::string publicLib = dir + "/libcorvane_" + name + ".so";
    // With neither file present the private path is returned, so the loader's error names that
    // one.
    if (!fileExists(privateLib) && fileExists(publicLib))
        return publicLib;
    return privateLib;
}

void registerPlatformPath(const std::string& platformPath, const std::string& ourLibraryPath)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.mappings[platformPath] = ourLibraryPath;
}

Library open(const std::string& platformPath)
{
    Library lib;
    lib.platformPath_ = platformPath;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        // Counts attempts, hidden and failed ones included.
        ++s.opens[platformPath];
        if (s.hiddenLibraries.count(platformPath)) {
            lib.error_ = "hidden";
            return lib;
        }
    }
    // Runs between the two locked blocks because mappedPath takes the mutex itself.
    lib.filePath_ = mappedPath(platformPath);
    if (lib.filePath_.empty()) {
        lib.error_ = "not a framework path we know: " + platformPath;
        return lib;
    }
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Keyed by file, so different platform paths that map to one file share a handle.
    if (auto it = s.handles.find(lib.filePath_); it != s.handles.end()) {
        lib.handle_ = it->second;
        return lib;
    }
    // Clears any older error, so the text read after a failure belongs to this dlopen.
    dlerror();
    void* handle = dlopen(lib.filePath_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        lib.error_ = why ? why : "dlopen failed";
        return lib;
    }
    s.handles.emplace(lib.filePath_, handle);
    lib.handle_ = handle;
    return lib;
}

void* Library::symbol(const char* name) const
{
    if (!name || countAndCheckHidden(name) || !handle_)
        return nullptr;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        // Checked again on each lookup, so hiding a library also affects Library objects opened
        // earlier.
        if (s.hiddenLibraries.count(platformPath_))
            return nullptr;
    }
    return dlsym(handle_, name);
}

void* symbol(const char* name)
{
    if (!name || countAndCheckHidden(name))
        return nullptr;
    return dlsym(RTLD_DEFAULT, name);
}

void hideSymbol(const std::string& name)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.hiddenSymbols.insert(name);
}

void hideLibrary(const std::string& platformPath)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.hiddenLibraries.insert(platformPath);
}

void unhideAll()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Only the hiding is undone; counters, mappings and loaded handles stay.
    s.hiddenSymbols.clear();
    s.hiddenLibraries.clear();
}

std::size_t lookupCount(const std::string& name)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.lookups.find(name);
    return it == s.lookups.end() ? 0 : it->second;
}

std::size_t openCount(const std::string& platformPath)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.opens.find(platformPath);
    return it == s.opens.end() ? 0 : it->second;
}

} // namespace priv
