/*
 * Checks how an app's category identifier becomes a folder name. The identifier must begin with a
 * fixed prefix, and what follows is either found in a table or recognised as a kind of game;
 * otherwise there is no name. The default name tries two identifiers in order and falls back to
 * Untitled.
 */
#include "Folders/FolderName.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace corvane;

namespace {
// Returns an optional so that the result fits both the case tables and the calls, where an absent
// identifier is a value of its own.
std::optional<std::string> category(const std::string& suffix)
{
    return "public.app-category." + suffix;
}
} // namespace

TEST(FolderName, CategoryIdentifiersNameTheirTableEntryOrGames)
{
    struct Case {
        std::optional<std::string> identifier;
        std::optional<std::string> name;
    };
    // The bare ending "-games" is enough for Games, while "gamesroom" shows that merely starting
    // with the word is not. "Music" fails because the comparison is case sensitive, and "xpublic"
    // because the prefix must stand at the very start.
    const std::vector<Case> cases = {
        {category("games"), "Games"},
        {category("puzzle-games"), "Games"},
        {category("role-playing-games"), "Games"},
        {category("-games"), "Games"},
        {category("healthcare-fitness"), "Health & Fitness"},
        {category("food-drink"), "Food & Drink"},
        {category("magazines-newspapers"), "Magazines & Newspapers"},
        {category("developer-tools"), "Developer Tools"},
        {category("weather"), "Weather"},
        // Outside the table, or not quite a game category.
        {category("gardening"), std::nullopt},
        {category("gamesroom"), std::nullopt},
        {category("Music"), std::nullopt},
        {category(""), std::nullopt},
        // Without the prefix nothing matches, even a suffix of the table.
        {std::string("music"), std::nullopt},
        {std::string("public.app-category"), std::nullopt},
        {std::string("com.example.app-category.music"), std::nullopt},
        {std::string("xpublic.app-category.music"), std::nullopt},
        {std::string(""), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Keeps an absent identifier apart from an empty one in failure messages.
        SCOPED_TRACE(c.identifier.value_or("<absent>"));
        EXPECT_EQ(FolderName::nameForCategory(c.identifier), c.name);
    }
}

TEST(FolderName, EveryTableSuffixNamesItsCategory)
{
    ASSERT_EQ(FolderName::categories().size(), 26u);
    for (const auto& [suffix, name] : FolderName::categories())
        EXPECT_EQ(FolderName::nameForCategory(category(suffix)), name) << suffix;
}

TEST(FolderName, DefaultNameTakesTheFirstKnownCategoryElseUntitled)
{
    struct Case {
        std::optional<std::string> first, second;
        std::string name;
    };
    // An unknown or unprefixed first identifier does not end the search: "unknown" with "sports"
    // gives Sports. When both are known the first wins, so finance with music gives Finance.
    const std::vector<Case> cases = {
        {std::nullopt, category("music"), "Music"},
        {category("finance"), category("music"), "Finance"},
        {category("unknown"), category("sports"), "Sports"},
        {std::string("music"), category("action-games"), "Games"},
        {category("unknown"), std::string("travel"), "Untitled"},
        {std::nullopt, std::nullopt, "Untitled"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderName::defaultName(c.first, c.second), c.name);
    EXPECT_EQ(FolderName::untitled, "Untitled");
}
