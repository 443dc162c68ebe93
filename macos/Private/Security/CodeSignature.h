#pragma once
// Our code-signature scheme: a list of the SHA-256 of every file of a bundle (or of one file),
// signed with Ed25519 by a key that travels with it. It proves the code is unchanged since it
// was signed; it does not say who signed it.

#include <optional>
#include <string>

namespace sec {

namespace CodeSignature {

// The folder and file of a bundle's signature, and the attribute of a single file's.
inline constexpr const char* resourcesPath = "Contents/_CodeSignature/CodeResources";
inline constexpr const char* attributeName = "user.com.apple.cs.CodeSignature";

enum class Verdict { valid, unsigned_, badSignature, badResource, notFound };

struct Result {
    Verdict verdict = Verdict::notFound;
    std::string detail;  // what was wrong, for people
};

// The bundle a path stands for: the path itself when it is a folder; a bundle's main program
// (".../X/Contents/MacOS/name" with X signed as a bundle) stands for X; otherwise none (a file).
std::optional<std::string> bundleFor(const std::string& path);

// Signs a bundle folder (writing its CodeResources) or a single file (its attribute) with a
// fresh key; the error text when it cannot.
std::optional<std::string> sign(const std::string& path);
Result verify(const std::string& path);

} // namespace CodeSignature

} // namespace sec
