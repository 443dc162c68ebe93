/*
 * Turns application category identifiers into a folder name by cutting off the shared prefix and
 * looking up what remains in a fixed table. Games are caught by a suffix rule before the lookup,
 * and the default name tries two identifiers in turn before it settles for the untitled one.
 */
#include "Folders/FolderName.h"

namespace corvane::FolderName {

const std::map<std::string, std::string, std::less<>>& categories()
{
    // The transparent comparator lets find take a string_view without building a string.
    static const std::map<std::string, std::string, std::less<>> table = {
        {"books", "Books"},
        {"food-drink", "Food & Drink"},
        {"kids", "Kids"},
        {"magazines-newspapers", "Magazines & Newspapers"},
        {"navigation", "Navigation"},
        {"shopping", "Shopping"},
        {"business", "Business"},
        {"developer-tools", "Developer Tools"},
        {"education", "Education"},
        {"entertainment", "Entertainment"},
        {"finance", "Finance"},
        {"graphics-design", "Graphics & Design"},
        {"healthcare-fitness", "Health & Fitness"},
        {"lifestyle", "Lifestyle"},
        {"medical", "Medical"},
        {"music", "Music"},
        {"news", "News"},
        {"photography", "Photography"},
        {"productivity", "Productivity"},
        {"reference", "Reference"},
        {"social-networking", "Social Networking"},
        {"sports", "Sports"},
        {"travel", "Travel"},
        {"utilities", "Utilities"},
        {"video", "Video"},
        {"weather", "Weather"},
    };
    return table;
}

std::optional<std::string> nameForCategory(const std::optional<std::string>& identifier)
{
    if (!identifier || !std::string_view(*identifier).starts_with(categoryPrefix))
        return std::nullopt;
    // This view points into the caller's string, which outlives the call; the result is returned
    // as a copy.
    const std::string_view rest = std::string_view(*identifier).substr(categoryPrefix.size());
    // Every game category ("public.app-category.puzzle-games", ...) shares one folder name.
    if (rest == "games" || rest.ends_with("-games"))
        return "Games";
    const auto& table = categories();
    if (const auto it = table.find(rest); it != table.end())
        return it->second;
    return std::nullopt;
}

std::string defaultName(const std::optional<std::string>& first, const std::optional<std::string>& second)
{
    // An unknown category counts like an absent one: "public.app-category.other" followed by
    // "public.app-category.music" gives "Music".
    if (auto name = nameForCategory(first))
        return *name;
    if (auto name = nameForCategory(second))
        return *name;
    return std::string(untitled);
}

} // namespace corvane::FolderName
