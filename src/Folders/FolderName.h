#pragma once
// The default name of a new folder, taken from the application category identifiers of the
// apps it is made from: the first identifier that names a known category wins ("Games",
// "Productivity", ...), else "Untitled".

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::FolderName {

inline constexpr std::string_view untitled = "Untitled";
inline constexpr std::string_view categoryPrefix = "public.app-category.";

// Category suffix (after the prefix) to display name; the game categories go by rule instead.
const std::map<std::string, std::string, std::less<>>& categories();

// The display name of a category identifier; absent without the prefix or for an unknown suffix.
std::optional<std::string> nameForCategory(const std::optional<std::string>& identifier);

// The first identifier's name, else the second's, else "Untitled".
std::string defaultName(const std::optional<std::string>& first, const std::optional<std::string>& second);

} // namespace corvane::FolderName
