// The message stream in process over a real pipe: messages leave in the order they were handed
// over, whole, from payloads their owner keeps alive; a write failure reaches the handler; a
// slot drawing its next frames while the last ones are written never changes a frame going out.

#include "corvane_tilehost/Extras.h"
#include "corvane_tilehost/Output.h"
#include "corvane_tilehost/PlugIn.h"
#include "corvane_tilehost/Slot.h"

#include "Dispatch/Dispatch.h"
#include "ObjC/ObjC.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using namespace corvane;

namespace {

struct Read {
    Wire::Message header;
    std::vector<std::uint8_t> payload;
};

// Gives up after ten seconds without a byte, so a stream out of step fails instead of hanging.
bool fill(int fd, std::uint8_t* into, std::size_t want) {
    std::size_t done = 0;
    while (done < want) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 10'000) <= 0) return false;
        const ssize_t n = ::read(fd, into + done, want - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A pipe the writer writes into; its reading end is read on a thread of the test's own (the
// pipe holds less than one payload, so the writer is still writing while the next is sent).
class OutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::signal(SIGPIPE, SIG_IGN);
        Output::setSink({});
        openPipe(4096);
        // The program's handler ends the process with status 0, which would pass for success.
        Output::setWriteFailureHandler([this] { ++failures; });
    }
    void TearDown() override {
        closePipe();
        Output::setDescriptor(STDOUT_FILENO);
        Output::setWriteFailureHandler([] { _exit(0); });
    }
    void openPipe(int size) {
        closePipe();
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ASSERT_GE(::fcntl(fds[1], F_SETPIPE_SZ, size), size);
        readEnd = fds[0];
        writeEnd = fds[1];
        Output::setDescriptor(writeEnd);
    }
    // Whatever is still to be written then fails, so nothing waits on a pipe nobody reads.
    void closePipe() {
        stopReading();
        Output::flush();
        if (writeEnd >= 0) ::close(writeEnd);
        writeEnd = -1;
    }
    std::vector<Read> readMessages(std::size_t count) {
        std::vector<Read> out;
        while (out.size() < count) {
            Wire::Header head{};
            if (!fill(readEnd, head.data(), head.size())) break;
            const auto header = Wire::decodeMessage(head);
            if (!header || header->payloadLength > (64u << 20)) break;
            Read r{*header, std::vector<std::uint8_t>(header->payloadLength)};
            if (!fill(readEnd, r.payload.data(), r.payload.size())) break;
            out.push_back(std::move(r));
        }
        // Out of step: stop the pipe, or the sender could wait for ever on a full one.
        if (out.size() < count) stopReading();
        return out;
    }

    // After the reader has stopped: a stream out of step leaves writes waiting on a full pipe.
    void stopReading() {
        if (readEnd >= 0) ::close(readEnd);
        readEnd = -1;
    }

    int readEnd = -1, writeEnd = -1;
    std::atomic<int> failures = 0;
};

} // namespace

// Through a pipe that never has room for a frame (every message goes to the writer thread),
// then through one that often has (a message finding nothing queued is written at once).
TEST_F(OutputTest, MessagesLeaveWholeAndInOrderFromPayloadsTheirOwnersKeepAlive) {
    constexpr std::size_t frames = 24, side = 128, bytes = side * Wire::bytesPerRow(side);
    for (const int pipeSize : {4096, 1 << 20}) {
        openPipe(pipeSize);
        std::vector<Read> got;
        std::thread reader([&] { got = readMessages(2 * frames); });
        std::vector<std::weak_ptr<std::vector<std::uint8_t>>> owners;
        for (std::size_t i = 0; i < frames; ++i) {
            auto pixels = std::make_shared<std::vector<std::uint8_t>>(bytes, static_cast<std::uint8_t>(i + 1));
            owners.push_back(pixels);
            Output::send(Wire::frame(1, static_cast<std::uint32_t>(i), 0, side, side, 0, side, side), *pixels, pixels);
            // Dropped by the sender at once: the queued message alone keeps the bytes.
            pixels.reset();
            Output::sendFailed(static_cast<std::uint32_t>(i + 1), "no content view");
        }
        reader.join();
        closePipe();
        EXPECT_EQ(failures, 0) << "bytes were left over, pipe of " << pipeSize;
        for (const auto& owner : owners) EXPECT_TRUE(owner.expired()) << "a written payload is still held";
        ASSERT_EQ(got.size(), 2 * frames) << "pipe of " << pipeSize;
        for (std::size_t i = 0; i < frames; ++i) {
            const auto& f = got[2 * i];
            EXPECT_EQ(f.header.kind, 2u);
            EXPECT_EQ(f.header.generation, i);
            EXPECT_EQ(f.payload, std::vector<std::uint8_t>(bytes, static_cast<std::uint8_t>(i + 1)))
                << "frame " << i << ", pipe of " << pipeSize;
            const auto& m = got[2 * i + 1];
            EXPECT_EQ(m.header.kind, 3u);
            EXPECT_EQ(m.header.slot, i + 1) << "pipe of " << pipeSize;
            EXPECT_EQ(std::string(m.payload.begin(), m.payload.end()), "no content view");
        }
    }
}

TEST_F(OutputTest, WaitingForAMessageReturnsOnlyOnceItIsOutAndItsOwnerLetGo) {
    constexpr std::size_t side = 256, bytes = side * Wire::bytesPerRow(side);
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(bytes, 0x5A);
    const std::weak_ptr<std::vector<std::uint8_t>> owner = pixels;
    std::vector<Read> got;
    std::thread reader([&] { got = readMessages(2); });
    const auto ticket = Output::send(Wire::frame(1, 1, 0, side, side, 0, side, side), *pixels, pixels);
    const auto later = Output::send(Wire::relieved());
    EXPECT_GT(later, ticket);
    pixels.reset();
    Output::waitUntilWritten(ticket);
    EXPECT_TRUE(owner.expired());
    Output::waitUntilWritten(later);
    reader.join();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].payload.size(), bytes);
    EXPECT_EQ(got[1].header.kind, 4u);
}

TEST_F(OutputTest, AFailedWriteReachesTheHandlerBeforeTheMessageCountsAsWritten) {
    stopReading();
    const auto ticket = Output::send(Wire::relieved());
    Output::waitUntilWritten(ticket);
    EXPECT_EQ(failures, 1);
    Output::sendFailed(3, "no bundle");
    Output::flush();
    EXPECT_EQ(failures, 2);
}

// The counter tile paints its whole picture in a new colour at every draw. Twenty renders in a
// row are far quicker than writing their 2 MiB frames through a 4 KiB pipe, so each render
// after the second comes while the frame drawn two renders before, in the same canvas, is
// still going out: every frame must still arrive in one colour, each unlike the one before.
TEST_F(OutputTest, ASlotNeverDrawsOverAFrameStillGoingOut) {
    dispatch::TestClock clock;
    Extras::resetSharedForTesting();
    ::setenv("CORVANE_TILE_POINTS", "512", 1);
    ::setenv("CORVANE_TILE_REDRAW", "blank-never", 1);  // no redraws of its own
    auto loaded = loadPlugIn(CORVANE_BINARY_DIR "/plugins/CounterTile.docktileplugin");
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<objc::Object>>(loaded)) << std::get<std::string>(loaded);
    constexpr std::size_t renders = 20;
    std::vector<Read> got;
    std::thread reader([&] { got = readMessages(1 + renders); });  // `loaded`, then the frames
    auto slot = Slot::make(1, std::get<0>(loaded), false);
    ::unsetenv("CORVANE_TILE_POINTS");
    ::unsetenv("CORVANE_TILE_REDRAW");
    ASSERT_TRUE(slot);
    const Extras::Format format{1, 1, 1};
    for (std::size_t i = 0; i < renders; ++i) slot->render(format);
    reader.join();
    closePipe();
    EXPECT_EQ(failures, 0) << "bytes were left over";
    slot->tearDown();
    Extras::resetSharedForTesting();
    ASSERT_EQ(got.size(), 1 + renders);
    for (std::size_t i = 1; i < got.size(); ++i) {
        const auto& pixels = got[i].payload;
        ASSERT_EQ(got[i].header.kind, 2u);
        ASSERT_EQ(pixels.size(), 512u * Wire::bytesPerRow(512));
        std::size_t other = 0;
        for (std::size_t at = 8; at < pixels.size(); at += 8) other += std::memcmp(pixels.data(), &pixels[at], 8) != 0;
        EXPECT_EQ(other, 0u) << "frame " << i << " mixes two pictures";
        if (i > 1) {
            EXPECT_NE(std::memcmp(pixels.data(), got[i - 1].payload.data(), 8), 0) << "frame " << i;
        }
    }
}

// Messages waiting to be written may hold 64 MiB of payload: four frames of 16 MiB fit, and the
// next message with a payload, however small, waits until the first of them is out. The reader counts what it
// has read; nothing reads until the four are handed over, so none is written before.
TEST_F(OutputTest, ASenderWaitsOnceTheQueuedPayloadsReachTheirLimit) {
    constexpr std::size_t frame = std::size_t(16) << 20, frames = 4;
    std::vector<std::shared_ptr<std::vector<std::uint8_t>>> pixels;
    for (std::size_t i = 0; i < frames; ++i) pixels.push_back(std::make_shared<std::vector<std::uint8_t>>(frame, 0x11));
    const std::size_t total = frames * (Wire::headerSize + frame) + Wire::headerSize + 1;

    std::mutex gate;
    std::condition_variable handedOver;
    bool four = false;
    std::atomic<std::size_t> read = 0;
    std::size_t readWhenTheLastReturned = 0;
    std::thread sender([&] {
        for (std::size_t i = 0; i < frames; ++i)
            Output::send(Wire::frame(1, std::uint32_t(i), 0, 2048, 2048, 0, 2048, 2048), *pixels[i], pixels[i]);
        {
            std::lock_guard lock(gate);
            four = true;
        }
        handedOver.notify_one();
        Output::sendFailed(2, "x");
        readWhenTheLastReturned = read.load();
    });
    {
        // A hang guard only: the four are handed over at once unless the limit stops one of them.
        std::unique_lock lock(gate);
        EXPECT_TRUE(handedOver.wait_for(lock, std::chrono::seconds(60), [&] { return four; }))
            << "a payload within the limit waited";
    }
    std::vector<std::uint8_t> sink(1 << 16);
    while (read < total) {
        const ssize_t n = ::read(readEnd, sink.data(), std::min(sink.size(), total - read));
        if (n <= 0) break;
        read += std::size_t(n);
    }
    sender.join();
    EXPECT_EQ(read, total);
    // The first frame was out before the last message was taken. What the reader had counted by
    // then may fall short of it by what the pipe held, and by one read it had made but not yet
    // counted, which no more than the pipe held either.
    const auto pipeHeld = std::size_t(::fcntl(readEnd, F_GETPIPE_SZ));
    EXPECT_GE(readWhenTheLastReturned + 2 * pipeHeld, Wire::headerSize + frame);
}
