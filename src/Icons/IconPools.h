#pragma once
// A family of pixel pools keyed by the side in pixels of a square picture, made on demand and
// kept for the family's life; serves pictures of several sizes under one label.

#include "Icons/IconPool.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace corvane {

class IconPools final {
public:
    static std::shared_ptr<IconPools> make(std::string label);

    const std::string& label() const { return label_; }

    // The pool for square pictures of `pixels` on a side, labelled "<label>.<pixels>", with
    // slots of IconBitmap::bytes(pixels); made on first use.
    std::shared_ptr<IconPool> pool(long pixels);

    // Summed over every pool of the family.
    IconPool::Stats stats() const;

    explicit IconPools(std::string label);
    IconPools(const IconPools&) = delete;
    IconPools& operator=(const IconPools&) = delete;

private:
    const std::string label_;
    mutable std::mutex lock_; // guards pools_; never held together with a pool's lock
    std::map<long, std::shared_ptr<IconPool>> pools_;
};

} // namespace corvane
