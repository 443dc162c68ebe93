#pragma once
// A URL, mostly a file URL: a path plus whether it names a directory, with the platform's path
// arithmetic. Other schemes are kept as their text (the update feed's https addresses).

#include "Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ns {

class URL final {
public:
    URL() = default;  // the empty URL; isEmpty()

    // `path` is made absolute against the working directory. When `isDirectory` is not given,
    // a trailing slash or an existing directory at the path makes it a directory URL.
    static URL fileURL(std::string_view path, std::optional<bool> isDirectory = std::nullopt);
    // "file:///a/b%20c/" or any "scheme:..." text; absent for text without a scheme.
    static std::optional<URL> string(std::string_view text);

    bool isEmpty() const { return scheme_.empty(); }
    bool isFileURL() const { return scheme_ == "file"; }
    const std::string& scheme() const { return scheme_; }
    bool hasDirectoryPath() const { return isDirectory_; }

    // The decoded path, without a trailing slash (except for "/"). For other schemes, the path
    // part of the text.
    std::string path() const;
    std::string absoluteString() const;

    std::string lastPathComponent() const;
    std::string pathExtension() const;
    std::vector<std::string> pathComponents() const;

    URL appendingPathComponent(std::string_view component, bool isDirectory = false) const;
    URL appendingPathExtension(std::string_view extension) const;
    URL deletingLastPathComponent() const;
    URL deletingPathExtension() const;
    // "." and ".." resolved by text, no file-system access (the platform's standardizedFileURL).
    URL standardized() const;
    // Symbolic links resolved (realpath) as far as the path exists, then standardised.
    URL resolvingSymlinksInPath() const;

    // The file's modification time (resourceValues: contentModificationDate).
    std::optional<Date> contentModificationDate() const;

    // Equal when the scheme, path and directory flag agree (the platform compares the text).
    friend bool operator==(const URL& a, const URL& b)
    {
        return a.scheme_ == b.scheme_ && a.path_ == b.path_ && a.isDirectory_ == b.isDirectory_ && a.rest_ == b.rest_;
    }

private:
    std::string scheme_;
    std::string path_;   // file URLs: absolute, decoded, no trailing slash except "/"
    std::string rest_;   // other schemes: the text after "scheme:"
    bool isDirectory_ = false;
};

} // namespace ns
