/*
 * Packs pictures into an icon file held in memory. makeIcns() runs members() with the light
 * drawer, which walks the size table, draws and encodes a picture per pixel size, and appends the
 * PNG bytes behind a type and a length. A dark drawer, when given, goes through the same steps,
 * and its result is added as one more member. The outer header is made last, since its length
 * counts the finished body.
 */
#include "Icns.h"

#include "ImageIO/ImageDestination.h"

#include <cstdint>
#include <cstring>
#include <map>

namespace corvane::appicon {

namespace {

// Byte by byte: inserting the four as a range into an empty vector makes GCC 12 warn, wrongly,
// that the copy overflows it (-Wstringop-overflow).
void putType(ns::Data& out, const char* type)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(type[i]));
}

// Big-endian in four bytes: 1000 becomes 0, 0, 3, 232. Bits above the 32nd are dropped, so a
// length has to fit.
void putLength(ns::Data& out, std::size_t length)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(length >> shift));
}

void putMember(ns::Data& out, const char* type, const ns::Data& body)
{
    putType(out, type);
    // The stored length counts the 8 bytes of type and length too, so a 100-byte PNG is written as
    // 108.
    putLength(out, body.size() + 8);
    out.insert(out.end(), body.begin(), body.end());
}

} // namespace

std::optional<ns::Data> encodePNG(const cg::Image& image)
{
    auto data = std::make_shared<ns::Data>();
    auto destination = cg::ImageDestination::make(data, "public.png");
    if (!destination)
        return std::nullopt;
    // The empty deleter lends the caller's image without owning it, so the image must outlive the
    // destination.
    destination->addImage(std::shared_ptr<const cg::Image>(&image, [](const cg::Image*) {}));
    if (!destination->finalize())
        return std::nullopt;
    return *data;
}

namespace {

// The members of one icon set, without the file's own header. Each size is drawn once, even
// where two members share it.
std::optional<ns::Data> members(const Drawer& drawer)
{
    std::map<int, ns::Data> encoded;
    ns::Data out;
    for (const auto& member : icnsMembers()) {
        auto found = encoded.find(member.pixels);
        if (found == encoded.end()) {
            const auto image = drawer(member.pixels);
            if (!image || image->width() != std::size_t(member.pixels))
                return std::nullopt;
            auto bytes = encodePNG(*image);
            if (!bytes)
                return std::nullopt;
            found = encoded.emplace(member.pixels, std::move(*bytes)).first;
        }
        putMember(out, member.type, found->second);
    }
    return out;
}

ns::Data file(const ns::Data& body)
{
    ns::Data out;
    putType(out, "icns");
    putLength(out, body.size() + 8);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace

const std::vector<IcnsMember>& icnsMembers()
{
    static const std::vector<IcnsMember> list{
        {"icp4", 16}, {"ic11", 32}, {"icp5", 32}, {"ic12", 64},  {"icp6", 64},  {"ic07", 128},
        {"ic08", 256}, {"ic13", 256}, {"ic09", 512}, {"ic14", 512}, {"ic10", 1024},
    };
    return list;
}

std::optional<ns::Data> makeIcns(const Drawer& light, const Drawer& dark)
{
    auto body = members(light);
    if (!body)
        return std::nullopt;
    if (dark) {
        const auto darkBody = members(dark);
        if (!darkBody)
            return std::nullopt;
        // The dark set keeps a file header inside its member header, so a dark body of 1000 bytes
        // adds 1016.
        putMember(*body, icnsDarkType, file(*darkBody));
    }
    return file(*body);
}

} // namespace corvane::appicon
