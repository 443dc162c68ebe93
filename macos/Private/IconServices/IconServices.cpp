// The icon services stand-in: icon factories for file URLs and image descriptors, registered
// by name when the library loads, drawing deterministic pictures per bundle, size and style.

#include "IconServices.h"

#include "CoreGraphics/Color.h"
#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Context.h"
#include "CoreGraphics/DataProvider.h"
#include "CoreGraphics/Image.h"
#include "CoreGraphics/Path.h"
#include "CoreGraphics/Size.h"
#include "Foundation/Bundle.h"
#include "Foundation/RegularFile.h"
#include "Foundation/URL.h"
#include "ImageIO/ImageSource.h"
#include "ObjC/Object.h"
#include "ObjC/Runtime.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>
#include <sys/stat.h>

namespace iconservices {

namespace {

constexpr const char* factoryClass = "ISIconFactory";
constexpr const char* decoratedClass = "ISDecoratedIconFactory";
constexpr const char* descriptorClass = "ISImageDescriptor";
constexpr const char* tintClass = "ISTintColor";
// The system's own applications are known even where no such folder exists.
constexpr const char* systemApplications = "/System/Library/CoreServices/";

std::mutex& lock()
{
    static std::mutex m;
    return m;
}
Switches& current()
{
    static Switches s;
    return s;
}
std::set<std::string>& unsupportedPaths()
{
    static std::set<std::string> s;
    return s;
}
std::atomic<long> drawn{0};

std::string resolved(const std::string& path)
{
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer))
        return buffer;
    return path;
}

std::uint64_t fnv(const std::string& text, std::uint64_t seed = 1469598103934665603ULL)
{
    std::uint64_t h = seed;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

struct RGB {
    double r, g, b;
};

RGB colourOf(std::uint64_t h)
{
    auto part = [&](int shift) { return 0.15 + 0.7 * static_cast<double>((h >> shift) & 0xff) / 255.0; };
    return {part(0), part(8), part(16)};
}

// A tint colour as the descriptor hands it out: an object answering "cgColor".
class TintColor final : public objc::Object {
public:
    explicit TintColor(std::shared_ptr<const cg::Color> color)
        : objc::Object(objc::classNamed(tintClass)), color(std::move(color))
    {
    }
    const std::shared_ptr<const cg::Color> color;
};

class Descriptor final : public objc::Object {
public:
    Descriptor() : objc::Object(objc::classNamed(descriptorClass)) {}

    cg::Size size;
    double scale = 1;
    std::optional<std::int64_t> appearance;
    std::optional<std::int64_t> variant;
    std::shared_ptr<TintColor> tint;
    bool background = false;
};

class Factory final : public objc::Object {
public:
    Factory() : objc::Object(objc::classNamed(factoryClass)) {}

    std::string path;
    std::shared_ptr<cg::Image> bundleIcon;     // the bundle's own icon file, when it has one
    std::shared_ptr<cg::Image> bundleDarkIcon; // and the dark set that file carries, if any
};

struct BundleIcons {
    std::shared_ptr<cg::Image> light, dark;
};

std::uint32_t be32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// An icon file's nested dark set: the member of type 0xFDD92FB2, itself an icon file. Taken
// from the bytes the light icon was read from: opening the path a second time could meet
// something else in the file's place (a FIFO would hold the reader for ever).
std::shared_ptr<cg::Image> darkSetOf(const ns::Data& bytes)
{
    constexpr std::size_t cap = 64 << 20;
    if (bytes.size() < 16 || bytes.size() > cap || std::memcmp(bytes.data(), "icns", 4) != 0)
        return nullptr;
    const std::size_t total = std::min<std::size_t>(be32(&bytes[4]), bytes.size());
    static const std::uint8_t darkType[4] = {0xFD, 0xD9, 0x2F, 0xB2};
    for (std::size_t at = 8; at + 8 <= total;) {
        const std::size_t length = be32(&bytes[at + 4]);
        if (length < 8 || length > total - at)
            return nullptr;
        if (std::memcmp(&bytes[at], darkType, 4) == 0) {
            auto source = cg::ImageSource::make(ns::Data(bytes.begin() + long(at) + 8, bytes.begin() + long(at + length)));
            if (!source || source->count() == 0 || source->type() != "com.apple.icns")
                return nullptr;
            return source->createImageAtIndex(source->primaryImageIndex());
        }
        at += length;
    }
    return nullptr;
}

BundleIcons loadBundleIcon(const std::string& path)
{
    auto bundle = ns::Bundle::make(ns::URL::fileURL(path, true));
    if (!bundle)
        return {};
    const auto name = bundle->objectForInfoDictionaryKey("CFBundleIconFile");
    if (!name || !name->stringValue() || name->stringValue()->empty())
        return {};
    const std::string file = *name->stringValue();
    std::optional<ns::URL> url = bundle->url(file, "");
    for (const char* ext : {"icns", "png"})
        if (!url)
            url = bundle->url(file, ext);
    if (!url)
        return {};
    // Read once, without blocking and only if a regular file; both sets come from these bytes.
    constexpr std::size_t limit = std::size_t{512} << 20;
    auto bytes = ns::readRegularFile(url->path(), limit);
    if (!bytes || bytes->empty())
        return {};
    std::shared_ptr<cg::Image> dark = darkSetOf(*bytes);
    auto source = cg::ImageSource::make(std::move(*bytes));
    if (!source || source->count() == 0)
        return {};
    BundleIcons icons{source->createImageAtIndex(source->primaryImageIndex()), nullptr};
    if (icons.light && source->type() == "com.apple.icns")
        icons.dark = std::move(dark);
    return icons;
}

// Pixel memory of drawn pictures, taken back when a picture is let go. A cache drawing hundreds
// of icons hands each picture on and drops it at once, so a few buffers serve them all: no
// fresh pages to fault in, no heap grown and shrunk, no copy out of the drawing.
class Buffers final {
public:
    using Buffer = std::unique_ptr<std::uint8_t[]>;

    // A zeroed buffer of `size` bytes.
    static Buffer take(std::size_t size)
    {
        Buffer buffer = spare(size);
        if (!buffer)
            return Buffer(new std::uint8_t[size]());
        // The buffer is ours alone now: clearing it under the lock kept every other drawing
        // thread waiting for a whole picture's memset.
        std::memset(buffer.get(), 0, size);
        return buffer;
    }

    // A buffer of `size` bytes holding a copy of `start`, which is that long.
    static Buffer take(std::size_t size, const std::vector<std::uint8_t>& start)
    {
        Buffer buffer = spare(size);
        if (!buffer)
            buffer = Buffer(new std::uint8_t[size]);
        std::memcpy(buffer.get(), start.data(), size);
        return buffer;
    }

    static void giveBack(std::size_t size, Buffer buffer)
    {
        std::lock_guard guard(shared().lock_);
        auto& spare = shared().spare_;
        if (spare.size() < kept)
            spare.emplace_back(size, std::move(buffer));
    }

private:
    static Buffer spare(std::size_t size)
    {
        Buffer buffer;
        {
            std::lock_guard guard(shared().lock_);
            auto& spare = shared().spare_;
            for (auto it = spare.begin(); it != spare.end(); ++it)
                if (it->first == size) {
                    buffer = std::move(it->second);
                    spare.erase(it);
                    break;
                }
        }
        return buffer;
    }

    static constexpr std::size_t kept = 32;
    // Never destroyed: pictures may be let go on other threads while the process exits.
    static Buffers& shared()
    {
        static auto& buffers = *new Buffers;
        return buffers;
    }

    std::mutex lock_;
    std::vector<std::pair<std::size_t, Buffer>> spare_;
};

// The generic icon's tile: a rounded square of four fifths of the picture's shorter side,
// centred, over a soft shadow thrown a little downwards.
struct Tile {
    double side = 0; // the picture's shorter side
    cg::Rect body;

    Tile(std::size_t w, std::size_t h)
        : side(double(std::min(w, h))),
          body{{(double(w) - side * 0.8) / 2, (double(h) - side * 0.8) / 2}, {side * 0.8, side * 0.8}}
    {
    }
    cg::Path path() const { return cg::Path::roundedRect(body, side * 0.18, side * 0.18); }
    // The shadow, `across` pixels further to the right than the tile's own.
    void setShadow(cg::Context& ctx, double across = 0) const
    {
        ctx.setShadow({across, -side * 0.01}, side * 0.02, cg::Color::make(cg::ColorSpace::sRGB(), {0, 0, 0, 0.25}));
    }
};

// The tile's shadow alone, the same for every bundle at one picture size (neither the tile's
// shape nor the shadow's colour depends on the bundle). Blurring it is most of drawing a
// generic icon, so it is blurred once per size and every picture of that size starts from a
// copy; the tile is then filled over it as it would have been over its own shadow.
class TileShadows final {
public:
    using Pixels = std::shared_ptr<const std::vector<std::uint8_t>>;

    // The shadow of the tile of a w x h picture (rows of w * 4 bytes); null when pictures of
    // that size blur their own.
    static Pixels of(std::size_t w, std::size_t h)
    {
        if (w * h > largest)
            return nullptr;
        {
            std::lock_guard guard(shared().lock_);
            for (const auto& kept : shared().kept_)
                if (kept.w == w && kept.h == h)
                    return kept.pixels;
        }
        // Drawn unlocked: two threads meeting a new size both draw it, and one copy is kept.
        Pixels pixels = draw(w, h);
        if (!pixels)
            return nullptr;
        std::lock_guard guard(shared().lock_);
        auto& kept = shared().kept_;
        for (const auto& k : kept)
            if (k.w == w && k.h == h)
                return k.pixels;
        if (kept.size() >= sizes)
            kept.erase(kept.begin());
        kept.push_back({w, h, pixels});
        return pixels;
    }

    static void forget()
    {
        std::lock_guard guard(shared().lock_);
        shared().kept_.clear();
    }

private:
    static constexpr std::size_t sizes = 8;
    static constexpr std::size_t largest = 1024 * 1024; // pixels: 4 MiB a size at most

    // The tile filled a whole picture's width and more to the left, outside the bitmap, with
    // its shadow thrown back by as much: only the shadow lands, where the tile's own would.
    static Pixels draw(std::size_t w, std::size_t h)
    {
        auto pixels = std::make_shared<std::vector<std::uint8_t>>(w * 4 * h, 0);
        auto ctx = cg::Context::make(pixels->data(), w, h, 8, w * 4, cg::ColorSpace::sRGB(), 8194);
        if (!ctx)
            return nullptr;
        const Tile tile(w, h);
        const double away = 2 * double(w);
        ctx->translateBy(-away, 0);
        tile.setShadow(*ctx, away);
        // Any opaque colour: the shadow takes only the tile's coverage.
        ctx->setFillColor(0, 0, 0, 1);
        ctx->beginPath();
        ctx->addPath(tile.path());
        ctx->fillPath();
        ctx->flush();
        return pixels;
    }

    struct Kept {
        std::size_t w, h;
        Pixels pixels;
    };
    // Never destroyed, like the spare buffers.
    static TileShadows& shared()
    {
        static auto& shadows = *new TileShadows;
        return shadows;
    }

    std::mutex lock_;
    std::vector<Kept> kept_; // oldest first
};

// The generic application icon for a bundle without one of its own: a plain rounded tile inside
// the icon's margin, in a light neutral tone that leans a little towards the bundle's own
// colour (so bundles stay told apart), with a neutral glyph (a pencil and a ruler crossed in an
// "A") whose tint marks the pixel size. With `shadowDrawn`, the bitmap already holds the tile's
// shadow.
void drawGeneric(cg::Context& ctx, std::size_t w, std::size_t h, std::uint64_t key, const Descriptor& d, bool dark,
                 bool shadowDrawn)
{
    const RGB own = colourOf(key);
    RGB c{0.86 + 0.12 * (own.r - 0.5), 0.87 + 0.12 * (own.g - 0.5), 0.9 + 0.12 * (own.b - 0.5)};
    if (d.variant == 2 && d.tint && d.tint->color) {
        const auto t = d.tint->color->converted(cg::ColorSpace::sRGB());
        if (t && t->numberOfComponents() >= 3) {
            const double grey = (c.r + c.g + c.b) / 3;
            const auto& tc = t->components();
            c = {0.4 * grey + 0.6 * tc[0], 0.4 * grey + 0.6 * tc[1], 0.4 * grey + 0.6 * tc[2]};
        }
    }
    if (dark)
        c = {c.r * 0.3, c.g * 0.3, c.b * 0.3};
    const Tile tile(w, h);
    const cg::Rect& body = tile.body;
    ctx.saveGState();
    if (!shadowDrawn)
        tile.setShadow(ctx);
    ctx.setFillColor(c.r, c.g, c.b, 1);
    ctx.beginPath();
    ctx.addPath(tile.path());
    ctx.fillPath();
    ctx.restoreGState();

    // A quarter of the size's own colour in the grey tells sizes apart.
    const RGB m = colourOf(fnv(std::to_string(w) + "x" + std::to_string(h), key));
    const double grey = dark ? 0.72 : 0.42;
    const RGB ink{0.75 * grey + 0.25 * m.r, 0.75 * grey + 0.25 * m.g, 0.75 * grey + 0.25 * m.b};
    const auto at = [&](double x, double y) { return cg::Point{body.minX() + body.size.width * x, body.minY() + body.size.height * y}; };
    ctx.saveGState();
    ctx.setStrokeColor(cg::Color::make(cg::ColorSpace::sRGB(), {ink.r, ink.g, ink.b, 1}));
    ctx.setLineWidth(std::max(1.0, body.size.width * 0.075));
    ctx.setLineCap(cg::LineCap::round);
    ctx.beginPath();
    ctx.move(at(0.28, 0.24));
    ctx.addLine(at(0.5, 0.78));
    ctx.addLine(at(0.72, 0.24));
    ctx.move(at(0.36, 0.44));
    ctx.addLine(at(0.64, 0.44));
    ctx.strokePath();
    ctx.restoreGState();
}

std::shared_ptr<cg::Image> draw(const Factory& icon, const Descriptor& d)
{
    const Switches sw = switches();
    const long width = std::lround(d.size.width * d.scale);
    if (width <= 0 || width > 4096 || !std::isfinite(d.size.width * d.scale))
        return nullptr;
    const long height = sw.squareOutput ? width : width - std::max(1L, width / 4);
    const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    const std::size_t size = w * 4 * h;
    const bool generic = !d.background && !icon.bundleIcon;
    const TileShadows::Pixels shadow = generic && sw.tileShadowsKept ? TileShadows::of(w, h) : nullptr;
    Buffers::Buffer pixels = shadow ? Buffers::take(size, *shadow) : Buffers::take(size);
    auto ctx = cg::Context::make(pixels.get(), w, h, 8, w * 4, cg::ColorSpace::sRGB(), 8194);
    if (!ctx)
        return nullptr;

    const std::uint64_t key = fnv(icon.path);
    const bool dark = d.appearance == 1;
    const cg::Rect all{{0, 0}, {double(w), double(h)}};
    if (d.background) {
        // The mask: a grey disc, lighter for the tinted light variant.
        double grey = 0.3 + 0.5 * static_cast<double>((key >> 24) & 0xff) / 255.0;
        // Always 0.15 lighter: mirroring around 0.5 left greys near the middle unchanged, so
        // some bundle paths drew the same mask for both variants.
        if (d.variant == 3)
            grey += 0.15;
        ctx->setFillColor(grey, grey, grey, 1);
        ctx->fillEllipse(all.insetBy(double(w) / 8, double(h) / 8));
    } else if (icon.bundleIcon) {
        // The dark set, where the file has one, is the dark picture as drawn.
        const bool ownDark = dark && icon.bundleDarkIcon;
        ctx->draw(ownDark ? *icon.bundleDarkIcon : *icon.bundleIcon, all);
        // Styles show on the bundle's own picture too, so a style change changes its pixels.
        if (d.variant == 2 && d.tint && d.tint->color) {
            if (const auto t = d.tint->color->converted(cg::ColorSpace::sRGB()); t && t->numberOfComponents() >= 3) {
                ctx->setFillColor(t->components()[0], t->components()[1], t->components()[2], 0.5);
                ctx->fill(all);
            }
        }
        if (dark && !ownDark) {
            ctx->setFillColor(0, 0, 0, 0.55);
            ctx->fill(all);
        }
    } else {
        drawGeneric(*ctx, w, h, key, d, dark, shadow != nullptr);
    }
    ctx->flush();
    ctx.reset();
    // The picture keeps the drawing's own memory and hands it back when it goes.
    std::uint8_t* memory = pixels.release();
    auto provider = cg::DataProvider::make(memory, size, [memory, size] { Buffers::giveBack(size, Buffers::Buffer(memory)); });
    std::shared_ptr<cg::Image> image =
        cg::Image::make(w, h, 8, 32, w * 4, cg::ColorSpace::sRGB(), 8194, std::move(provider));
    if (image && sw.contentHeadroom != 1)
        if (auto withHeadroom = image->copyWithContentHeadroom(sw.contentHeadroom))
            image = withHeadroom;
    drawn.fetch_add(1);
    return image;
}

void applyConfiguration(Descriptor& d, objc::Object& configuration)
{
    const std::int64_t theme = configuration.value("iconAppearanceTheme").integer().value_or(0);
    const bool systemDark = configuration.value("systemAppearanceIsDark").boolean().value_or(false);
    // 0-2 plain (automatic, light, dark), 3-5 clear, 6-8 tinted, each automatic, light, dark.
    const std::int64_t t = (theme >= 0 && theme <= 8) ? theme : 0;
    const std::int64_t flavour = t % 3; // 0 automatic, 1 light, 2 dark
    const std::int64_t family = t / 3;  // 0 plain, 1 clear, 2 tinted
    const bool dark = flavour == 2 || (flavour == 0 && systemDark);
    d.appearance = dark ? 1 : 0;
    d.variant = family; // 0 plain, 1 clear, 2 tinted
    d.tint = nullptr;
    if (family == 2 && switches().tintColor) {
        const ns::Any tint = configuration.value("resolvedIconTintColor");
        if (const auto* c = tint.as<std::shared_ptr<const cg::Color>>(); c && *c)
            d.tint = std::make_shared<TintColor>(*c);
    }
}

void registerClasses()
{
    using objc::Key;

    objc::registerClass(tintClass, "NSObject",
                        {Key::typedReadOnly<TintColor>("cgColor", [](const TintColor& t) { return ns::Any::of(t.color); })},
                        [] { return std::make_shared<TintColor>(cg::Color::clear()); });

    std::vector<Key> descriptorKeys = {
        Key::typed<Descriptor>(
            "size", [](const Descriptor& d) { return ns::Any::of(d.size); },
            [](Descriptor& d, const ns::Any& v) {
                const auto* s = v.as<cg::Size>();
                if (!s)
                    return false;
                d.size = *s;
                return true;
            }),
        Key::typed<Descriptor>(
            "scale", [](const Descriptor& d) { return ns::Any(d.scale); },
            [](Descriptor& d, const ns::Any& v) {
                const auto n = v.number();
                if (!n)
                    return false;
                d.scale = *n;
                return true;
            }),
        Key::typedReadOnly<Descriptor>("appearance",
                                       [](const Descriptor& d) { return d.appearance ? ns::Any(*d.appearance) : ns::Any(); }),
        Key::typed<Descriptor>(
            "appearanceVariant", [](const Descriptor& d) { return d.variant ? ns::Any(*d.variant) : ns::Any(); },
            [](Descriptor& d, const ns::Any& v) {
                const auto n = v.integer();
                if (!n)
                    return false;
                d.variant = *n;
                return true;
            }),
        Key::typedReadOnly<Descriptor>("tintColor",
                                       [](const Descriptor& d) { return d.tint ? ns::Any::object(d.tint) : ns::Any(); }),
        Key::typed<Descriptor>(
            "background", [](const Descriptor& d) { return ns::Any(d.background); },
            [](Descriptor& d, const ns::Any& v) {
                const auto n = v.number();
                if (!n)
                    return false;
                d.background = *n != 0;
                return true;
            }),
    };
    auto descriptor = objc::registerClass(descriptorClass, "NSObject", descriptorKeys,
                                          [] { return std::make_shared<Descriptor>(); });
    if (descriptor)
        descriptor->addMethod("applyIconAppearanceConfiguration:", "v24@0:8@16",
                              [](objc::Object& self, std::vector<ns::Any>& args) -> ns::Any {
                                  auto* d = dynamic_cast<Descriptor*>(&self);
                                  auto configuration = args.empty() ? nullptr : args[0].object<objc::Object>();
                                  if (d && configuration)
                                      applyConfiguration(*d, *configuration);
                                  return {};
                              });

    auto factory = objc::registerClass(factoryClass, "NSObject", {}, [] { return std::make_shared<Factory>(); });
    if (!factory)
        return;
    factory->addMethod("initWithURL:", "@24@0:8@16", [](objc::Object& self, std::vector<ns::Any>& args) -> ns::Any {
        auto* f = dynamic_cast<Factory*>(&self);
        if (!f || args.empty())
            return {};
        std::string path;
        if (const auto* url = args[0].as<ns::URL>())
            path = url->path();
        else if (const auto* text = args[0].as<std::string>())
            path = *text;
        if (path.empty())
            return {};
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 && path.rfind(systemApplications, 0) != 0)
            return {};
        f->path = resolved(path);
        auto icons = loadBundleIcon(f->path);
        f->bundleIcon = std::move(icons.light);
        f->bundleDarkIcon = std::move(icons.dark);
        bool unsupported;
        {
            std::lock_guard g(lock());
            unsupported = unsupportedPaths().count(f->path) > 0;
        }
        if (unsupported)
            f->setClass(objc::classNamed(decoratedClass));
        return ns::Any::object(f->shared_from_this());
    });
    factory->addMethod("prepareImageForDescriptor:", "B24@0:8@16",
                       [](objc::Object&, std::vector<ns::Any>& args) -> ns::Any {
                           return ns::Any(!args.empty() && args[0].object<Descriptor>() != nullptr);
                       });
    factory->addMethod("CGImageForImageDescriptor:", "^{CGImage=}24@0:8@16",
                       [](objc::Object& self, std::vector<ns::Any>& args) -> ns::Any {
                           auto* f = dynamic_cast<Factory*>(&self);
                           auto d = args.empty() ? nullptr : args[0].object<Descriptor>();
                           if (!f || !d)
                               return {};
                           auto image = draw(*f, *d);
                           return image ? ns::Any::of(image) : ns::Any();
                       });

    objc::registerClass(decoratedClass, factoryClass,
                        {Key::readOnly("decorations", ns::Any::of(objc::AnyArray{ns::Any(std::string(
                                                           std::string("<ISDecoration ") + unsupportedDecoration + ">"))}))});
}

const bool registered = (registerClasses(), true);

} // namespace

void setSwitches(const Switches& s)
{
    {
        std::lock_guard g(lock());
        current() = s;
    }
    if (auto cls = objc::classNamed(descriptorClass)) {
        if (s.backgroundSettable)
            cls->unhideSelectors();
        else
            cls->hideSelector("setBackground:");
    }
}

Switches switches()
{
    std::lock_guard g(lock());
    return current();
}

void setUnsupported(const std::string& bundlePath, bool unsupported)
{
    std::lock_guard g(lock());
    if (unsupported)
        unsupportedPaths().insert(resolved(bundlePath));
    else
        unsupportedPaths().erase(resolved(bundlePath));
}

long picturesDrawn() { return drawn.load(); }

void resetForTesting()
{
    setSwitches(Switches{});
    TileShadows::forget();
    std::lock_guard g(lock());
    unsupportedPaths().clear();
}

} // namespace iconservices
