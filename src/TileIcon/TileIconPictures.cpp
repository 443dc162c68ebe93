/*
 * Gathers the picture locations in one pass: the bundle as given, the system launcher as the
 * workspace reports it, and the classic picture from the nested settings application, kept only if
 * the file exists.
 */
#include "TileIcon/TileIconPictures.h"

#include "AppKit/Workspace.h"
#include "Foundation/FileManager.h"

#include <string>

namespace corvane {

TileIconPictures TileIconPictures::find(const ns::URL& productBundle)
{
    static const std::string resources = "Contents/Helpers/Corvane Settings.app/Contents/Resources/";
    TileIconPictures pictures;
    pictures.app = productBundle;
    pictures.apps = ns::Workspace::shared()->urlForApplication(appsID);
    const ns::URL rocket = productBundle.appendingPathComponent(resources + yosemite).appendingPathExtension("icns");
    if (ns::FileManager::defaultManager().fileExists(rocket))
        pictures.rocket = rocket;
    return pictures;
}

} // namespace corvane
