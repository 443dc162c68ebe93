#pragma once
// Bytes behind an image. A provider over caller memory does not copy; its release callback runs
// exactly once, when the last holder (images, copies, crops) lets the provider go. Pool slots
// and surfaces are given back through it.

#include "Foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace cg {

class DataProvider final {
public:
    // Over caller memory (read live, not copied). Null when data is null or length is 0.
    static std::shared_ptr<DataProvider> make(const void* data, std::size_t length, std::function<void()> release = {});
    // Owning the given bytes.
    static std::shared_ptr<DataProvider> make(ns::Data bytes);

    ~DataProvider();
    DataProvider(const DataProvider&) = delete;
    DataProvider& operator=(const DataProvider&) = delete;

    const std::uint8_t* bytePointer() const { return data_; }
    std::size_t length() const { return length_; }
    std::span<const std::uint8_t> bytes() const { return {data_, length_}; }
    // CGDataProviderCopyData: a copy of every byte, row padding included.
    ns::Data copyData() const { return ns::Data(data_, data_ + length_); }

    DataProvider(const std::uint8_t* data, std::size_t length, std::function<void()> release, ns::Data owned);

private:
    const std::uint8_t* data_;
    std::size_t length_;
    std::function<void()> release_;
    ns::Data owned_;
};

} // namespace cg
