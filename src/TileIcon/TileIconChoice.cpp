/*
 * Converts the Dock-icon choice between its stored form and a value. The launcher identifier
 * determines both the file's place and the notification's name, so writer and reader must use the
 * same one. read turns any failure into the default, and write stores the default as the absence
 * of the file, so the two agree.
 */
#include "TileIcon/TileIconChoice.h"

#include "Foundation/FileManager.h"
#include "Foundation/RegularFile.h"
#include "Foundation/Value.h"

namespace corvane {

std::string_view TileIconChoice::rawValue(Style style)
{
    switch (style) {
    case Style::traditional:
        return "traditional";
    case Style::native:
        return "native";
    case Style::corvane:
        break;
    }
    return "corvane";
}

std::optional<TileIconChoice::Style> TileIconChoice::styleFromRawValue(std::string_view raw)
{
    // Searching through rawValue keeps both directions in step; a new style must be added to
    // allCases and to the switch above, or its text will not be found.
    for (Style s : allCases)
        if (rawValue(s) == raw)
            return s;
    return std::nullopt;
}

TileIconChoice::TileIconChoice(std::string_view text, bool dark)
    : style(styleFromRawValue(text).value_or(Style::corvane)), isDark(dark)
{
}

std::optional<ns::URL> TileIconChoice::file(std::string_view launcherID)
{
    const auto folders = ns::FileManager::defaultManager().urls(ns::FileManager::SearchPathDirectory::applicationSupport);
    if (folders.empty())
        return std::nullopt;
    return folders.front().appendingPathComponent(launcherID, true).appendingPathComponent("DockIcon.plist");
}

std::string TileIconChoice::changed(std::string_view launcherID) { return std::string(launcherID) + ".dockicon.changed"; }

TileIconChoice TileIconChoice::read(const ns::URL& file)
{
    // Read on the Dock's main thread: a FIFO, folder or device in the file's place is refused
    // without blocking, as is a file over the limit.
    const auto bytes = ns::readRegularFile(file.path(), largestFile);
    // An empty file counts as no choice, like an unreadable one.
    if (!bytes || bytes->empty())
        return {};
    const auto list = ns::plist::read(*bytes);
    if (!list || !list->isDictionary())
        return {};
    TileIconChoice choice;
    // Each key is judged by itself: an unknown style becomes the default without losing a valid
    // "dark", and the reverse.
    if (const ns::Value* style = list->find("style"))
        if (const std::string* text = style->stringValue())
            choice.style = styleFromRawValue(*text).value_or(Style::corvane);
    if (const ns::Value* dark = list->find("dark"); dark && dark->isBool())
        choice.isDark = *dark->boolValue();
    return choice;
}

ns::Result<void> TileIconChoice::write(const ns::URL& file) const
{
    auto& files = ns::FileManager::defaultManager();
    if (*this == TileIconChoice()) {
        // With nothing to remove the default is already stored, so this is a success and not an
        // error.
        if (!files.fileExists(file))
            return {};
        return files.removeItem(file);
    }
    const std::string path = file.path();
    const auto slash = path.rfind('/');
    // A slash at position 0 means the file sits in the root folder, which needs no creating. A
    // failure here returns before the file is touched.
    if (slash != std::string::npos && slash > 0)
        if (auto made = files.createDirectory(ns::URL::fileURL(path.substr(0, slash), true), true); !made)
            return made;
    const ns::Value list(ns::Value::Dictionary{{"style", ns::Value(std::string(rawValue(style)))}, {"dark", ns::Value(isDark)}});
    const auto bytes = ns::plist::write(list, ns::plist::Format::binary);
    if (!bytes)
        return ns::Error(ns::CocoaErrorDomain, 3851, std::string("The data couldn\xE2\x80\x99t be written in the binary format."));
    return files.write(*bytes, file, true);
}

} // namespace corvane
