#pragma once
// One pool of equal, page-aligned pixel slots carved out of backing files of 128 slots each:
// unlinked temporary files mapped shared and read-only and written through their descriptor,
// or anonymous memory when no file can be made. A picture is handed out as a data provider over
// its slot; the slot returns when the provider's last holder lets go, and a file whose slots
// are all free is unmapped at once. Copies may also be queued to their file, which one caller at
// a time writes out, so that the other drawing threads go on drawing while their pixels reach
// the file.

#include "CoreGraphics/DataProvider.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

    // Copies queued to the pool's files; wait() before anyone reads the pictures. Waits
    // itself when it goes. Any thread, but one waiter at a time.
    class Writes final {
    public:
        Writes();
        ~Writes();
        Writes(Writes&&) noexcept = default;
        Writes& operator=(Writes&&) = delete;
        Writes(const Writes&) = delete;
        Writes& operator=(const Writes&) = delete;

        // Returns once every copy handed over with this object is in its file; false when any
        // of them could not be written.
        bool wait();

    private:
        friend class IconPool;
        struct State;
        std::shared_ptr<State> state_;
    };

    // Bytes from malloc or calloc, given up with free; `capacity` is what scratch() made them
    // with (0: unknown).
    struct Free {
        std::size_t capacity = 0;
        void operator()(void* bytes) const noexcept { std::free(bytes); }
    };
    using Bytes = std::unique_ptr<void, Free>;

    // Zeroed memory to draw one picture of up to `length` bytes in, for a queued copy. The pool
    // keeps what it wrote from for the next pictures while copies keep coming, so a burst of
    // drawing faults no fresh pages in. Null above slotLength or without memory.
    Bytes scratch(std::size_t length);

    // Copies `length` bytes into a free slot and hands out a provider over the copy. Null when
    // the length is 0 or above slotLength, or when no slot can be had. Any thread.
    std::shared_ptr<cg::DataProvider> provider(const void* bytes, std::size_t length);

    // The same, but the copy is queued to the slot's file and `writes` is told when it is in;
    // the caller writes the file's queue out itself when nobody else is. The provider is handed
    // out at once; its pixels are there when writes.wait() returns true (false: drop the
    // provider, which frees the slot). A file with too much queued keeps the caller until its
    // writer catches up.
    std::shared_ptr<cg::DataProvider> provider(Bytes bytes, std::size_t length, Writes& writes);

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
    Taken claim(std::size_t length);    // a free slot that fits, or none; takes the lock
    Taken takeSlot();                   // lock held
    std::shared_ptr<cg::DataProvider> handOut(const Taken& taken, std::size_t length);
    std::shared_ptr<File> makeFile() const;
    void freeSlot(const std::shared_ptr<File>& file, std::size_t index);

    const std::size_t slotLength_;
    const std::string label_;
    mutable std::mutex lock_; // guards files_ and every file's held slots and count
    std::vector<std::shared_ptr<File>> files_;
    std::mutex sparesLock_; // guards spares_, sparesGiven_ and sparesTimed_
    std::vector<Bytes> spares_; // written-from scratch of slotLength bytes
    std::uint64_t sparesGiven_ = 0; // scratch handed back so far
    bool sparesTimed_ = false;      // a timer will drop the spares once none come back
    void dropSparesLater(std::uint64_t given);
    void writeQueue(File& file); // as the file's one writer, until its queue is empty
    void keepSpare(Bytes bytes);
    void dropSparesUnless(std::uint64_t given);
};

} // namespace corvane
