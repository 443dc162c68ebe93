#pragma once
// An image (NSImage): a size in points with bitmap representations (loaded files, CGImages),
// or a drawing handler, or one of the system symbols drawn here. It hands out a CGImage for a
// proposed rectangle and draws into the current graphics context.
// Renames: `init(size:flipped:drawingHandler:)` is make(size, flipped, handler),
// `init(contentsOf:)` is contentsOfFile/contentsOf, `init(systemSymbolName:...)` systemSymbol.

#include "AppKit/EdgeInsets.h"
#include "AppKit/SymbolConfiguration.h"
#include "CoreGraphics/Image.h"
#include "CoreGraphics/Rect.h"
#include "Foundation/URL.h"
#include "ObjC/Object.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cg { class Context; }

namespace ns {

class GraphicsContext;

enum class ImageResizingMode : std::int64_t { tile = 0, stretch = 1 };
enum class CompositingOperation : std::int64_t { clear = 0, copy = 1, sourceOver = 2 };

// An object of the runtime ("NSImage") answering "CGImage", so it can be a layer's contents.
class Image final : public objc::Object {
public:
    using DrawingHandler = std::function<bool(const cg::Rect& destination)>;

    static std::shared_ptr<Image> make(cg::Size size);
    static std::shared_ptr<Image> make(cg::Size size, bool flipped, DrawingHandler handler);
    // size zero: the image's pixel size.
    static std::shared_ptr<Image> withCGImage(std::shared_ptr<cg::Image> image, cg::Size size = {});
    // Every image of the file becomes a representation (ICNS holds several sizes); null when
    // the file cannot be read or holds no image.
    static std::shared_ptr<Image> contentsOfFile(const std::string& path);
    static std::shared_ptr<Image> contentsOf(const URL& url) { return contentsOfFile(url.path()); }
    // A system symbol drawn here; null for a name this system does not draw.
    static std::shared_ptr<Image> systemSymbol(const std::string& name, std::string accessibilityDescription = "");
    // The application's bundled symbols ("searchbar.grid.3x2", "display.dock"...).
    static std::shared_ptr<Image> symbol(const std::string& name, double variableValue = 0);
    static bool isKnownSymbol(const std::string& name);
    static std::vector<std::string> knownSymbolNames();
    static std::shared_ptr<Image> genericDocumentIcon();

    cg::Size size() const { return size_; }
    void setSize(cg::Size s) { size_ = s; }
    bool isFlipped() const { return flipped_; }
    bool isTemplate() const { return template_; }
    void setTemplate(bool on) { template_ = on; }
    EdgeInsets capInsets() const { return capInsets_; }
    void setCapInsets(EdgeInsets e) { capInsets_ = e; }
    ImageResizingMode resizingMode() const { return resizingMode_; }
    void setResizingMode(ImageResizingMode m) { resizingMode_ = m; }
    const std::string& accessibilityDescription() const { return accessibilityDescription_; }
    void setAccessibilityDescription(std::string d) { accessibilityDescription_ = std::move(d); }
    // The part that lines up with text (symbols leave a margin); the whole image otherwise.
    cg::Rect alignmentRect() const;

    // Symbols.
    bool isSymbol() const { return !symbolName_.empty(); }
    const std::string& symbolName() const { return symbolName_; }
    const SymbolConfiguration& symbolConfiguration() const { return configuration_; }
    // A new symbol image drawn with the configuration applied; null for images that are not symbols.
    std::shared_ptr<Image> withSymbolConfiguration(const SymbolConfiguration& c) const;

    // Representations.
    const std::vector<std::shared_ptr<cg::Image>>& representations() const { return reps_; }
    void addRepresentation(std::shared_ptr<cg::Image> image);

    // The best CGImage for a rectangle in points at a scale (the context's, else 1): the
    // representation closest above the needed pixels, or a rendering of drawn images. A null
    // rectangle proposes the image's own size. Null for an empty image.
    std::shared_ptr<cg::Image> cgImage(const cg::Rect* proposedRect = nullptr, const GraphicsContext* context = nullptr,
                                       double scale = 0) const;
    // A bitmap of the image at size × scale pixels (drawn images are drawn for it).
    std::shared_ptr<cg::Image> render(cg::Size pixels) const;
    std::shared_ptr<cg::Image> layerContents(double contentsScale) const;
    double recommendedLayerContentsScale(double preferred) const { return preferred > 0 ? preferred : 1; }

    // Draws into the current graphics context. `respectFlipped` draws upright in a flipped
    // context (draw(in:) alone does not, as on the platform).
    void draw(const cg::Rect& in, double fraction = 1, bool respectFlipped = false) const;
    void drawInContext(GraphicsContext& context, const cg::Rect& in, double fraction, bool respectFlipped) const;

    Image();

private:
    std::shared_ptr<Image> copy() const;
    void drawContent(GraphicsContext& gc, const cg::Rect& in) const;
    void drawNinePart(GraphicsContext& gc, const cg::Rect& in) const;
    cg::Size size_;
    bool flipped_ = false, template_ = false;
    EdgeInsets capInsets_;
    ImageResizingMode resizingMode_ = ImageResizingMode::stretch;
    std::string accessibilityDescription_;
    std::vector<std::shared_ptr<cg::Image>> reps_;
    DrawingHandler handler_;
    std::string symbolName_;
    SymbolConfiguration configuration_;
    mutable bool drawingPieces_ = false;
};

// A bitmap representation (NSBitmapImageRep) made from a CGImage, written as PNG.
class BitmapImageRep final {
public:
    static std::shared_ptr<BitmapImageRep> make(std::shared_ptr<cg::Image> image);
    // An empty premultiplied sRGB bitmap of pixels (for caching a view's display).
    static std::shared_ptr<BitmapImageRep> make(std::size_t pixelsWide, std::size_t pixelsHigh, cg::Size size);
    std::size_t pixelsWide() const;
    std::size_t pixelsHigh() const;
    cg::Size size() const { return size_; }
    std::shared_ptr<cg::Image> cgImage() const;
    // PNG bytes; absent when encoding fails.
    std::optional<std::vector<std::uint8_t>> pngRepresentation() const;
    const std::shared_ptr<cg::Context>& context() const { return context_; }

    BitmapImageRep(std::shared_ptr<cg::Image> image, std::shared_ptr<cg::Context> context, cg::Size size)
        : image_(std::move(image)), context_(std::move(context)), size_(size) {}

private:
    std::shared_ptr<cg::Image> image_;
    std::shared_ptr<cg::Context> context_;
    cg::Size size_;
};

} // namespace ns
