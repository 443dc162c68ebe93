/*
 * Stores a picture as an otherwise empty file whose icon lives in two extended attributes. path()
 * names the file by its pixels and, when that name is not on disk yet, encodes the picture as PNG,
 * wraps it as an icon file, wraps that as a resource fork and renames the finished file into
 * place. keep() is the other half: it clears out what the caller no longer lists, so it needs
 * paths spelled as path() returns them. The folder is the only state.
 */
#include "DockMenu/DockMenuTiles.h"

#include "Foundation/Error.h"
#include "Foundation/FileManager.h"
#include "Foundation/Log.h"
#include "ImageIO/ImageDestination.h"

#include <openssl/sha.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace corvane {

namespace {

// Both formats built here are big-endian, so the high byte goes first whatever the machine's own
// order: 28 is appended as 00 1C.
void put16(ns::Data& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void put32(ns::Data& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The parameter type takes literals of exactly four characters; the fifth element is the closing
// null and is not written.
void putCode(ns::Data& out, const char (&code)[5])
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(code[i]));
}

// How the platform prints an error for "%@".
std::string describe(const ns::Error& e)
{
    return "Error Domain=" + e.domain + " Code=" + std::to_string(e.code) + " \"" + e.localizedDescription() + "\"";
}

std::optional<ns::Data> png(const std::shared_ptr<const cg::Image>& picture)
{
    auto bytes = std::make_shared<ns::Data>();
    auto destination = cg::ImageDestination::make(bytes, "public.png");
    if (!destination)
        return std::nullopt;
    destination->addImage(picture);
    if (!destination->finalize())
        return std::nullopt;
    return *bytes;
}

constexpr std::uint32_t resourceDataOffset = 256;
// 28 bytes up to the type list, 10 for the list with its one type and 12 for the one reference. A
// second type or reference would change it.
constexpr std::uint32_t mapLength = 50;
constexpr std::int16_t customIconID = -16455;

} // namespace

DockMenuTiles::DockMenuTiles(const ns::URL& besideFile)
    : folder(besideFile.deletingLastPathComponent().appendingPathComponent("DockMenuTiles", true))
{
}

std::string DockMenuTiles::name(const ns::Data& pixelBytes)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    ::SHA256(pixelBytes.data(), pixelBytes.size(), digest);
    std::string out;
    char two[3];
    // Only the first 16 of the digest's 32 bytes are used, two digits each; the third char of the
    // buffer is for the closing null.
    for (int i = 0; i < 16; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        out += two;
    }
    return out;
}

ns::Data DockMenuTiles::icns(const ns::Data& png)
{
    ns::Data out;
    out.reserve(16 + png.size());
    putCode(out, "icns");
    // Both lengths count their own 8-byte header: for a PNG of 1000 bytes the file says 1016 and
    // the element 1008.
    put32(out, static_cast<std::uint32_t>(16 + png.size()));
    putCode(out, "ic11");
    put32(out, static_cast<std::uint32_t>(8 + png.size()));
    out.insert(out.end(), png.begin(), png.end());
    return out;
}

ns::Data DockMenuTiles::resourceFork(const ns::Data& icnsData)
{
    const auto n = static_cast<std::uint32_t>(icnsData.size());
    const std::uint32_t d = n + 4;
    ns::Data out;
    out.reserve(resourceDataOffset + d + mapLength);
    // The fork's header: where data and map start, then how long each is. For 1016 bytes of icon,
    // d is 1020 with the length word before them, the map starts at 1276 and the fork ends at
    // 1326.
    put32(out, resourceDataOffset);
    put32(out, resourceDataOffset + d);
    put32(out, d);
    put32(out, mapLength);
    out.resize(resourceDataOffset, 0);
    put32(out, n);
    out.insert(out.end(), icnsData.begin(), icnsData.end());
    // The map: a zeroed copy of the header, next map, file reference and attributes; then one
    // type ('icns') with one reference (ID -16455, no name, no attributes, data at 0).
    out.insert(out.end(), 24, 0);
    // Offsets from the start of the map: the type list at 28, and the name list at 50, which is
    // the map's end because there are no names.
    put16(out, 28);
    put16(out, static_cast<std::uint16_t>(mapLength));
    // Counts in the map are stored less one, so this 0 means one type and the 0 after the code
    // means one reference. The 10 leads from the start of the type list past its 2-byte count and
    // 8-byte entry to the reference.
    put16(out, 0);
    putCode(out, "icns");
    put16(out, 0);
    put16(out, 10);
    put16(out, static_cast<std::uint16_t>(customIconID));
    put16(out, 0xFFFF);
    out.push_back(0);
    out.insert(out.end(), 3, 0);
    put32(out, 0);
    return out;
}

ns::Data DockMenuTiles::finderInfo()
{
    ns::Data out(32, 0);
    out[8] = 0x04;  // Finder flags 0x0400: has a custom icon
    return out;
}

std::optional<std::string> DockMenuTiles::path(const std::shared_ptr<const cg::Image>& picture) const
{
    if (!picture)
        return std::nullopt;
    const auto& provider = picture->dataProvider();
    if (!provider)
        return std::nullopt;
    const ns::Data pixelBytes = provider->copyData();
    const std::string tileName = name(pixelBytes);
    const ns::URL final = folder.appendingPathComponent(tileName);
    auto& files = ns::FileManager::defaultManager();
    // Equal pixels give an equal name, and a file gets this name only by the rename below, so one
    // that exists is complete and the encoding can be skipped.
    if (files.fileExists(final))
        return final.path();
    const auto encoded = png(picture);
    if (!encoded)
        return std::nullopt;

    const auto failed = [](const ns::Error& e) -> std::optional<std::string> {
        ns::log("Corvane: a folder's tile for the Dock menu couldn't be written: " + describe(e));
        return std::nullopt;
    };
    if (auto made = files.createDirectory(folder, true); !made)
        return failed(made.error());
    // A leftover of an earlier failure is replaced; keep() removes one that stays behind.
    const ns::URL temporary = folder.appendingPathComponent("." + tileName);
    if (auto written = files.write(ns::Data{}, temporary, false); !written)
        return failed(written.error());
    if (auto set = files.setExtendedAttribute(temporary, "com.apple.ResourceFork", resourceFork(icns(*encoded))); !set)
        return failed(set.error());
    if (auto set = files.setExtendedAttribute(temporary, "com.apple.FinderInfo", finderInfo()); !set)
        return failed(set.error());
    // Renaming within one folder is a single step, so a reader finds either no file or one that
    // already has both attributes.
    if (::rename(temporary.path().c_str(), final.path().c_str()) != 0)
        return failed(ns::Error::posix(errno));
    return final.path();
}

void DockMenuTiles::keep(const std::set<std::string>& kept) const
{
    auto& files = ns::FileManager::defaultManager();
    if (kept.empty()) {
        (void)files.removeItem(folder);
        return;
    }
    const auto entries = files.contentsOfDirectory(folder);
    if (!entries)
        return;
    // The path is rebuilt from the folder so that it is spelled as in path(). The dotted temporary
    // names are not returned by path(), so they are removed here too.
    for (const ns::URL& entry : *entries)
        if (!kept.contains(folder.appendingPathComponent(entry.lastPathComponent()).path()))
            (void)files.removeItem(entry);
}

} // namespace corvane
