// Data providers: bytes behind images, with a release callback run by the last holder.

#include "CoreGraphics/DataProvider.h"

namespace cg {

// Keeps borrowed or owned bytes behind one pointer. Owned bytes arrive with a null pointer, which
// the constructor replaces; the destructor runs the release callback if there is one.
DataProvider::DataProvider(const std::uint8_t* data, std::size_t length, std::function<void()> release, ns::Data owned)
    : data_(data), length_(length), release_(std::move(release)), owned_(std::move(owned)) {
    // Read from the member, as the parameter has been moved from.
    if (!owned_.empty()) data_ = owned_.data();
}

DataProvider::~DataProvider() {
    if (release_) release_();
}

std::shared_ptr<DataProvider> DataProvider::make(const void* data, std::size_t length, std::function<void()> release) {
    // A refused call drops the callback without running it.
    if (!data || length == 0) return nullptr;
    return std::make_shared<DataProvider>(static_cast<const std::uint8_t*>(data), length, std::move(release), ns::Data{});
}

std::shared_ptr<DataProvider> DataProvider::make(ns::Data bytes) {
    if (bytes.empty()) return nullptr;
    const std::size_t n = bytes.size();
    return std::make_shared<DataProvider>(nullptr, n, std::function<void()>{}, std::move(bytes));
}

} // namespace cg
