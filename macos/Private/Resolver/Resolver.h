#pragma once
// Looks private functions up by name, in the process or in a platform library opened by path,
// and lets tests hide a name or a whole library so one run shows a feature with and without it.

#include <cstddef>
#include <string>

namespace priv {

// A library opened through the resolver. Copies share one handle; the library stays loaded for
// the life of the process.
class Library final {
public:
    Library() = default;

    bool isOpen() const { return handle_ != nullptr; }
    explicit operator bool() const { return isOpen(); }
    // The platform path asked for and the file that was opened for it.
    const std::string& platformPath() const { return platformPath_; }
    const std::string& filePath() const { return filePath_; }
    // Why opening failed (dlerror's text, or "hidden"); empty when open.
    const std::string& error() const { return error_; }

    // Null when absent, hidden, or when the library is not open (or has been hidden since).
    void* symbol(const char* name) const;
    template <class F> F function(const char* name) const { return reinterpret_cast<F>(symbol(name)); }

private:
    friend Library open(const std::string& platformPath);
    void* handle_ = nullptr;
    std::string platformPath_;
    std::string filePath_;
    std::string error_;
};

// Looks `name` up in the whole process (RTLD_DEFAULT); null when absent or hidden.
void* symbol(const char* name);
template <class F> F function(const char* name) { return reinterpret_cast<F>(symbol(name)); }

// Opens a platform library. Framework paths map onto our stand-ins, other paths open as given.
Library open(const std::string& platformPath);
// Adds (or replaces) the mapping of one platform path onto one of our files.
void registerPlatformPath(const std::string& platformPath, const std::string& ourLibraryPath);
// The file a platform path opens: a registered mapping, else the stand-in of a framework path
// ("" when the path names no framework in a form we accept), else the path itself.
std::string mappedPath(const std::string& platformPath);
// The folder our libraries live in: $PRIV_LIBRARY_DIR, else this library's own folder.
std::string libraryDirectory();

// For tests.
void hideSymbol(const std::string& name);
void hideLibrary(const std::string& platformPath);
void unhideAll();
// How many times `name` has been looked up (in the process or in a library), hidden or not.
std::size_t lookupCount(const std::string& name);
// How many times `platformPath` has been opened.
std::size_t openCount(const std::string& platformPath);

} // namespace priv
