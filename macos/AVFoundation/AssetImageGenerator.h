#pragma once
// Still frames of an asset's first video track (AVAssetImageGenerator). The frame for a time is
// the one on screen at that time (the last whose presentation time is not later), or the first
// frame for a time before it. Images are 8-bit RGBX (none-skip-last) in sRGB.

#include "AVFoundation/Time.h"
#include "AVFoundation/URLAsset.h"
#include "CoreGraphics/Image.h"
#include "CoreGraphics/Size.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace av {

class AssetImageGenerator final {
public:
    static std::shared_ptr<AssetImageGenerator> make(std::shared_ptr<URLAsset> asset);

    // Turn the frame upright by the track's display matrix (quarter turns).
    void setAppliesPreferredTrackTransform(bool on) { appliesTransform_ = on; }
    bool appliesPreferredTrackTransform() const { return appliesTransform_; }
    // Scale the frame down to fit (keeping its aspect); zero size: full size.
    void setMaximumSize(cg::Size size) { maximumSize_ = size; }
    cg::Size maximumSize() const { return maximumSize_; }

    // copyCGImage(at:actualTime:): null, with a reason in `error`, when the file cannot be
    // opened, has no video track or no frame decodes.
    std::shared_ptr<cg::Image> copyCGImage(cm::Time time, cm::Time* actualTime = nullptr,
                                           std::string* error = nullptr) const;
    // The same on a global queue; the handler runs there with the image or the reason.
    using Completion = std::function<void(std::shared_ptr<cg::Image>, cm::Time actualTime, std::optional<std::string> error)>;
    void generateCGImageAsynchronously(cm::Time time, Completion completion) const;

    explicit AssetImageGenerator(std::shared_ptr<URLAsset> asset) : asset_(std::move(asset)) {}

private:
    std::shared_ptr<URLAsset> asset_;
    bool appliesTransform_ = false;
    cg::Size maximumSize_{};
};

} // namespace av
