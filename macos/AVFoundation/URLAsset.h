#pragma once
// A media file at a URL (AVURLAsset). Only the URL is kept; the file is opened when a frame is
// asked for, as the platform loads lazily.

#include "Foundation/URL.h"
#include "Foundation/Value.h"

#include <memory>

namespace av {

class URLAsset final {
public:
    static std::shared_ptr<URLAsset> make(const ns::URL& url, const ns::Value& /*options*/ = {}) {
        return std::make_shared<URLAsset>(url);
    }
    const ns::URL& url() const { return url_; }
    explicit URLAsset(ns::URL url) : url_(std::move(url)) {}

private:
    ns::URL url_;
};

} // namespace av
