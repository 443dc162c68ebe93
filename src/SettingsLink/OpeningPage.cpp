/*
 * Converts the opening page to and from a plain dictionary. Decoding reads the page count first,
 * because it bounds the page index, then passes each slot element to decodeSlot, and any rejection
 * ends the decode with no result. Encoding writes the same keys back. A slot's place on the page
 * is its position in the list, so empty slots are written too.
 */
#include "SettingsLink/OpeningPage.h"

#include "SettingsLink/SettingsReaders.h"

namespace corvane {

namespace {

constexpr std::size_t maxSlots = 256;

bool isAbsolutePath(const std::string* path)
{
    return path && path->starts_with('/');
}

// Some(nullopt) is an empty place; nullopt means the element is bad.
std::optional<std::optional<OpeningPage::Slot>> decodeSlot(const ns::Value& element)
{
    const auto* fields = element.dictionaryValue();
    if (!fields)
        return std::nullopt;
    // An empty dictionary gives an engaged outer optional around an empty inner one, which the
    // caller stores as a gap; a plain nullopt here would discard the page.
    if (fields->empty())
        return std::optional<OpeningPage::Slot>();

    const auto* name = entry(*fields, "name").stringValue();
    const auto* app = entry(*fields, "app").stringValue();
    const auto isNew = readFlag(entry(*fields, "isNew"));
    // A complete set of app fields wins even when folder fields are present; otherwise the element
    // still gets a try as a folder.
    if (isAbsolutePath(app) && name && isNew)
        return std::optional<OpeningPage::Slot>(OpeningPage::App{*app, *name, *isNew});

    const auto* folder = entry(*fields, "folder").stringValue();
    const auto* apps = entry(*fields, "apps").arrayValue();
    if (folder && name && apps) {
        OpeningPage::Folder decoded{*folder, *name, {}};
        decoded.apps.reserve(apps->size());
        for (const auto& path : *apps) {
            const auto* text = path.stringValue();
            if (!isAbsolutePath(text))
                return std::nullopt;
            decoded.apps.push_back(*text);
        }
        return std::optional<OpeningPage::Slot>(std::move(decoded));
    }
    return std::nullopt;
}

} // namespace

std::optional<OpeningPage> OpeningPage::fromDictionary(const ns::Value::Dictionary& dictionary)
{
    const auto count = readInteger(entry(dictionary, "count"), 1, 10000);
    if (!count)
        return std::nullopt;
    // With a count of 3 the page may be 0, 1 or 2; count is at least 1 here, so the range is never
    // empty.
    const auto page = readInteger(entry(dictionary, "page"), 0, *count - 1);
    if (!page)
        return std::nullopt;
    const auto* slots = entry(dictionary, "slots").arrayValue();
    // Checked before the reserve and the loop, so an oversized list is not decoded at all; 256
    // elements pass, 257 do not.
    if (!slots || slots->size() > maxSlots)
        return std::nullopt;

    OpeningPage result;
    result.page = *page;
    result.count = *count;
    result.slots.reserve(slots->size());
    for (const auto& element : *slots) {
        auto slot = decodeSlot(element);
        if (!slot)
            return std::nullopt;
        result.slots.push_back(std::move(*slot));
    }
    return result;
}

ns::Value::Dictionary OpeningPage::dictionary() const
{
    ns::Value::Array list;
    list.reserve(slots.size());
    for (const auto& slot : slots) {
        if (!slot) {
            // The form decodeSlot reads as an empty place, which keeps later slots at their
            // positions.
            list.emplace_back(ns::Value::Dictionary{});
        } else if (const auto* app = std::get_if<App>(&*slot)) {
            list.emplace_back(ns::Value::Dictionary{
                {"app", ns::Value(app->path)}, {"name", ns::Value(app->name)}, {"isNew", ns::Value(app->isNew)}});
        } else {
            const auto& folder = std::get<Folder>(*slot);
            ns::Value::Array apps(folder.apps.begin(), folder.apps.end());
            list.emplace_back(ns::Value::Dictionary{
                {"folder", ns::Value(folder.id)}, {"name", ns::Value(folder.name)}, {"apps", ns::Value(std::move(apps))}});
        }
    }
    return {{"page", ns::Value(page)}, {"count", ns::Value(count)}, {"slots", ns::Value(std::move(list))}};
}

} // namespace corvane
