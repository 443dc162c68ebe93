#pragma once
// One pool of equal, page-aligned pixel slots carved out of backing files of 128 slots each:
// unlinked temporary files mapped shared and read-only and written through their descriptor,
// or anonymous memory when no file can be made. A picture is handed out as a data provider over
// its slot; the slot returns when the provider's last holder lets go, and a file whose slots
// are all free is unmapped at once.

#include "CoreGraphics/DataProvider.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvane {

class IconPool final : public std::enable_shared_from_this<IconPool> {
public:
    struct Stats {
        std::size_t files = 0;     // backing files in the list
        std::size_t held = 0;      // held slots over all files
        std::size_t mapped = 0;    // bytes mapped over all files
        std::size_t anonymous = 0; // bytes mapped over files made of anonymous memory
        friend bool operator==(const Stats&, const Stats&) = default;
    };

    static constexpr std::size_t slotsPerFile = 128;

    // Slots of wholePages(max(bytes, 1)) bytes; no file is made until the first slot.
    static std::shared_ptr<IconPool> make(std::string label, std::size_t bytes);

    // Rounded up to a multiple of this machine's page size; 0 stays 0.
    static std::size_t wholePages(std::size_t bytes);

    std::size_t slotLength() const { return slotLength_; }
    const std::string& label() const { return label_; }

    // Copies `length` bytes into a free slot and hands out a provider over the copy. Null when
    // the length is 0 or above slotLength, or when no slot can be had. Any thread.
    std::shared_ptr<cg::DataProvider> provider(const void* bytes, std::size_t length);

    Stats stats() const;

    IconPool(std::string label, std::size_t slotLength);
    IconPool(const IconPool&) = delete;
    IconPool& operator=(const IconPool&) = delete;

private:
    class File;
    class Slot;
    struct Taken {
        std::shared_ptr<File> file;
        std::size_t index = 0;
    };
    Taken takeSlot();                   // lock held
    std::shared_ptr<File> makeFile() const;
    void freeSlot(const std::shared_ptr<File>& file, std::size_t index);

    const std::size_t slotLength_;
    const std::string label_;
    mutable std::mutex lock_; // guards files_ and every file's held slots and count
    std::vector<std::shared_ptr<File>> files_;
};

} // namespace corvane
