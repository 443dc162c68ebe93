#pragma once
// The file system as the platform's file manager presents it: existence, folders, listing,
// removal, atomic writes, bounded reads, the user's standard folders and extended attributes.
// Failures are POSIX-domain errors (an unknown errno becomes EIO).

#include "Result.h"
#include "URL.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace ns {

// NSTemporaryDirectory(): the provider's text as is (tests need "" and a path ending in "/").
// The default is $TMPDIR, else "/tmp/", always with a trailing slash.
std::string temporaryDirectoryPath();
// An empty function restores the default.
void setTemporaryDirectoryProvider(std::function<std::string()> provider);

class FileManager final {
public:
    enum class SearchPathDirectory { applicationSupport, caches, library, preferences, documents, desktop };

    static FileManager& defaultManager();

    bool fileExists(const std::string& path) const;
    bool fileExists(const std::string& path, bool& isDirectory) const;
    bool fileExists(const URL& url) const { return fileExists(url.path()); }

    // With intermediates, an existing folder is success (mkdir -p); without, it is EEXIST.
    Result<void> createDirectory(const URL& url, bool withIntermediateDirectories) const;
    // Removes a file, a symbolic link (never what it points to) or a whole folder tree.
    Result<void> removeItem(const URL& url) const;
    Result<void> moveItem(const URL& from, const URL& to) const;  // rename(2)
    // Every entry, hidden ones included, as URLs inside `url`, sorted by name.
    Result<std::vector<URL>> contentsOfDirectory(const URL& url) const;

    // Atomic: the bytes go to a temporary file in the same folder, which is then renamed over
    // the destination, so readers see the old or the new file, never part of one.
    Result<void> write(const Data& data, const URL& url, bool atomically = true) const;
    // Reads at most `limit` bytes, looping until end of file or the limit.
    Result<Data> contents(const URL& url, std::size_t limit = SIZE_MAX) const;

    // The user's folders under $HOME (Application Support is "$HOME/Library/Application Support").
    std::vector<URL> urls(SearchPathDirectory directory) const;
    URL applicationSupportDirectory() const { return urls(SearchPathDirectory::applicationSupport).front(); }
    // $HOME, else the password database's entry for the user.
    URL homeDirectoryForCurrentUser() const;
    URL temporaryDirectory() const;

    // Attribute names are the platform's ("com.apple.FinderInfo"); Linux stores them with the
    // "user." prefix. Symbolic links are not followed.
    Result<void> setExtendedAttribute(const URL& url, const std::string& name, const Data& value) const;
    Result<Data> extendedAttribute(const URL& url, const std::string& name) const;
    Result<void> removeExtendedAttribute(const URL& url, const std::string& name) const;

private:
    FileManager() = default;
};

} // namespace ns
