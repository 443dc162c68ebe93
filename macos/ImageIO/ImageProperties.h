#pragma once
// The keys of image properties and of source and destination options, with the platform's own
// string values (kCGImagePropertyPixelWidth is "PixelWidth", and so on), so dictionaries read
// the same as there.

#include <string_view>

namespace cg {

namespace imageproperty {
inline constexpr std::string_view pixelWidth = "PixelWidth";
inline constexpr std::string_view pixelHeight = "PixelHeight";
inline constexpr std::string_view orientation = "Orientation";  // 1...8, EXIF meaning
inline constexpr std::string_view dpiWidth = "DPIWidth";
inline constexpr std::string_view dpiHeight = "DPIHeight";
inline constexpr std::string_view depth = "Depth";  // bits per component in the file
inline constexpr std::string_view hasAlpha = "HasAlpha";
inline constexpr std::string_view colorModel = "ColorModel";  // "RGB", "Gray", "CMYK"
inline constexpr std::string_view fileSize = "FileSize";
inline constexpr std::string_view colorModelRGB = "RGB";
inline constexpr std::string_view colorModelGray = "Gray";
inline constexpr std::string_view colorModelCMYK = "CMYK";
} // namespace imageproperty

namespace imagesourceoption {
inline constexpr std::string_view typeIdentifierHint = "kCGImageSourceTypeIdentifierHint";
inline constexpr std::string_view shouldCache = "kCGImageSourceShouldCache";
inline constexpr std::string_view shouldCacheImmediately = "kCGImageSourceShouldCacheImmediately";
inline constexpr std::string_view createThumbnailFromImageIfAbsent = "kCGImageSourceCreateThumbnailFromImageIfAbsent";
inline constexpr std::string_view createThumbnailFromImageAlways = "kCGImageSourceCreateThumbnailFromImageAlways";
inline constexpr std::string_view thumbnailMaxPixelSize = "kCGImageSourceThumbnailMaxPixelSize";
inline constexpr std::string_view createThumbnailWithTransform = "kCGImageSourceCreateThumbnailWithTransform";
} // namespace imagesourceoption

namespace imagedestinationoption {
inline constexpr std::string_view lossyCompressionQuality = "kCGImageDestinationLossyCompressionQuality";
} // namespace imagedestinationoption

namespace imagetype {
inline constexpr std::string_view png = "public.png";
inline constexpr std::string_view jpeg = "public.jpeg";
inline constexpr std::string_view icns = "com.apple.icns";
inline constexpr std::string_view heic = "public.heic";
} // namespace imagetype

} // namespace cg
