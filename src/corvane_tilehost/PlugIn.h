#pragma once
// Loading a Dock-tile plug-in bundle: its code, its principal class, one instance of it.

#include <memory>
#include <string>
#include <variant>

namespace objc { class Object; }

namespace corvane {

// The principal object, or the reason text of a failed load ("no bundle", "load <domain>
// <code>", "no principal class"). Bundles are never unloaded.
std::variant<std::shared_ptr<objc::Object>, std::string> loadPlugIn(const std::string& path);

// Whether a 64-bit ELF file holds its whole header, program header table and every loadable
// segment; files of another class or byte order pass (dlopen refuses them by their header).
bool elfFitsInFile(const std::string& path);

} // namespace corvane
