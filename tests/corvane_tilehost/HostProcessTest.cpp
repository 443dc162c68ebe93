// The real program over real pipes: greeting, exit statuses, framing and the stream staying
// in step. Plug-in behaviour is in PlugInProcessTest.cpp.

#include "HostProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>

#include <cmath>
#include <cstdio>

using namespace corvane;
using corvane::hosttest::HostProcess;

namespace {

const std::string program = CORVANE_BINARY_DIR "/bin/corvane_tilehost";

// Waits (without sleeping) until the host has taken every byte written so far off the pipe.
bool drained(int fd, double timeout = 20) {
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        int pending = 0;
        if (ioctl(fd, FIONREAD, &pending) != 0) return false;
        if (pending == 0) return true;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (double(now.tv_sec - start.tv_sec) > timeout) return false;
        sched_yield();
    }
}

void expectHello(HostProcess& host) {
    const auto hello = host.read();
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->header.magic, Wire::messageMagic);
    EXPECT_EQ(hello->header.kind, 1u);
    EXPECT_EQ(hello->header.slot, 0u);
    EXPECT_EQ(hello->header.generation, 4u);
    EXPECT_LE(hello->header.flags, 1u);
    EXPECT_EQ(hello->header.payloadLength, 0u);
}

} // namespace

TEST(TileHostProcess, GreetsFirstAndExitsCleanlyWhenItsInputEnds) {
    HostProcess host(program);
    expectHello(host);
    host.closeInput();
    EXPECT_FALSE(host.read());  // nothing more: the stream just ends
    EXPECT_EQ(host.wait(), 0);
}

TEST(TileHostProcess, RaisesItsOutputPipeToTheSystemMaximumBeforeGreeting) {
    long largest = 0;
    if (FILE* f = std::fopen("/proc/sys/fs/pipe-max-size", "r")) {
        ASSERT_EQ(std::fscanf(f, "%ld", &largest), 1);
        std::fclose(f);
    }
    HostProcess host(program);
    expectHello(host);
    EXPECT_EQ(fcntl(host.outputDescriptor(), F_GETPIPE_SZ), largest);
}

TEST(TileHostProcess, RefusesAnyOtherCommandLineWithStatus64AndWritesNothing) {
    const std::vector<std::vector<std::string>> lines = {
        {"a"}, {"--extra"}, {"--extra", "/a", "/b"}, {"--other", "/a"}, {"", ""},
    };
    for (const auto& line : lines) {
        HostProcess host(program, line);
        EXPECT_FALSE(host.read()) << line.size();
        EXPECT_EQ(host.wait(), 64) << line.size();
    }
}

TEST(TileHostProcess, ExtraModeThatCannotBeConfinedSaysSoAndExitsWithStatus1) {
    // Without the Security library confinement cannot be completed (more cases: Confinement tests).
    HostProcess host(program, {"--extra", "/Applications/Some.app/Contents/MacOS/Some"},
                     {"PRIV_LIBRARY_DIR=/nonexistent/corvane-libraries"});
    const auto failed = host.read();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->header.kind, 3u);
    EXPECT_EQ(failed->header.slot, 0u);
    EXPECT_EQ(failed->text(), "can't be confined");
    EXPECT_FALSE(host.read());  // no hello after it
    EXPECT_EQ(host.wait(), 1);
}

TEST(TileHostProcess, EndsWithStatus2AtAMalformedHeader) {
    struct Case { std::uint32_t magic, length; };
    const std::vector<Case> cases = {
        {0x48425446, 0},           // the host's own magic
        {0, 0},
        {Wire::commandMagic, 4097},
        {Wire::commandMagic, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        HostProcess host(program);
        expectHello(host);
        Wire::Received h = hosttest::configure(1, 2);
        h.magic = c.magic;
        h.payloadLength = c.length;
        const auto bytes = Wire::encode(h);
        ASSERT_TRUE(host.writeBytes(bytes.data(), bytes.size()));
        EXPECT_FALSE(host.read()) << c.magic;
        EXPECT_EQ(host.wait(), 2) << c.magic;
    }
}

TEST(TileHostProcess, AcceptsAFullPayloadAndIgnoresNumbersThatAreNotCommands) {
    HostProcess host(program);
    expectHello(host);
    for (std::uint32_t number : {0u, 2u, 3u, 4u, 5u, 9u}) {
        Wire::Received h = hosttest::load(3);
        h.command = number;
        // Payloads that would read as a header if the stream slipped.
        const auto fake = Wire::encode(hosttest::load(4));
        ASSERT_TRUE(host.send(h, std::vector<std::uint8_t>(fake.begin(), fake.end())));
    }
    // A 4096-byte path that names nothing: accepted, and answered for its slot.
    ASSERT_TRUE(host.send(hosttest::load(7), std::string(4096, 'x')));
    const auto failed = host.read();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->header.kind, 3u);
    EXPECT_EQ(failed->header.slot, 7u);
    EXPECT_EQ(failed->text(), "no bundle");
    host.closeInput();
    EXPECT_EQ(host.wait(), 0);
}

TEST(TileHostProcess, ReassemblesAHeaderAndPayloadSplitAcrossReads) {
    HostProcess host(program);
    expectHello(host);
    Wire::Received h = hosttest::load(5);
    const std::string path = "/no/such/Tile.docktileplugin";
    h.payloadLength = static_cast<std::uint32_t>(path.size());
    const auto head = Wire::encode(h);
    std::vector<std::uint8_t> all(head.begin(), head.end());
    all.insert(all.end(), path.begin(), path.end());
    // Pieces of 1, 19, 30, 6 header bytes, then the path in two; each piece is taken off the
    // pipe before the next is written, so the host sees them as separate reads.
    const std::vector<std::size_t> pieces = {1, 19, 30, 6, 10};
    std::size_t at = 0;
    for (std::size_t n : pieces) {
        ASSERT_TRUE(host.writeBytes(all.data() + at, n));
        at += n;
        ASSERT_TRUE(drained(host.inputDescriptor()));
    }
    ASSERT_TRUE(host.writeBytes(all.data() + at, all.size() - at));
    const auto failed = host.read();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->header.slot, 5u);
    EXPECT_EQ(failed->text(), "no bundle");
}

TEST(TileHostProcess, ExitsCleanlyWhenItsOutputIsClosed) {
    HostProcess host(program);
    expectHello(host);
    host.closeOutput();
    // The answer to this load cannot be written: the host ends with status 0.
    ASSERT_TRUE(host.send(hosttest::load(2), std::string("/nothing/here")));
    EXPECT_EQ(host.wait(), 0);
}
