#pragma once
// The XMP metadata of an image (CGImageMetadata), as flat tags named "prefix:name" the way the
// packet spells them (attributes of rdf:Description and simple elements alike), so
// copyStringValue("apple_desktop:apr") reads a desktop picture's appearance table.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace cg {

class ImageMetadata final {
public:
    // Null when the packet is empty or not well-formed XML. External entities and network
    // access are never followed.
    static std::shared_ptr<const ImageMetadata> make(std::string_view xmp);

    // CGImageMetadataCopyStringValueWithPath with no parent: the tag's text, if present.
    std::optional<std::string> copyStringValue(std::string_view path) const;
    const std::map<std::string, std::string, std::less<>>& tags() const { return tags_; }

    explicit ImageMetadata(std::map<std::string, std::string, std::less<>> tags) : tags_(std::move(tags)) {}

private:
    std::map<std::string, std::string, std::less<>> tags_;
};

} // namespace cg
