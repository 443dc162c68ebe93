// The real program loading the test plug-ins: every load failure, frames and their rules
// (blank, duplicate, generation, size limits, coalescing), snapshots, unloading and the clock.
//
// With a relief delay of 0, `relieved` follows every load and render at once; tests use it as
// the marker that everything a command caused has been written.

#include "FramePNG.h"
#include "HostProcess.h"
#include "corvane_tilehost/PlugIn.h"
#include "support/HostileFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace corvane;
using hosttest::HostProcess;

namespace {

const std::string program = CORVANE_BINARY_DIR "/bin/corvane_tilehost";

std::string plugIn(const std::string& name) { return CORVANE_BINARY_DIR "/plugins/" + name + ".docktileplugin"; }

constexpr std::uint32_t frame = 2, failed = 3, relieved = 4, loaded = 7;

// A host that has greeted and been configured.
struct Host {
    explicit Host(std::vector<std::string> environment = {}, double scale = 2, double largest = 2,
                  std::uint32_t generation = 1)
        : process(program, {}, std::move(environment)) {
        const auto hello = process.read();
        EXPECT_TRUE(hello && hello->header.kind == 1);
        configure(generation, scale, largest);
    }
    void configure(std::uint32_t generation, double scale = 2, double largest = 2, std::uint32_t flags = 0) {
        process.send(hosttest::configure(generation, scale, flags, 0, 600, largest));
    }
    void load(std::uint32_t slot, const std::string& path) { process.send(hosttest::load(slot), path); }
    hosttest::Received next() {
        auto m = process.read();
        EXPECT_TRUE(m) << "no message";
        return m ? *m : hosttest::Received{};
    }
    // Every message up to and including the next `relieved`.
    std::vector<hosttest::Received> untilRelieved() {
        std::vector<hosttest::Received> out;
        for (;;) {
            auto m = process.read();
            if (!m) {
                ADD_FAILURE() << "the stream ended before relief";
                return out;
            }
            out.push_back(*m);
            if (m->header.kind == relieved) return out;
        }
    }
    HostProcess process;
};

std::size_t countKind(const std::vector<hosttest::Received>& ms, std::uint32_t kind) {
    std::size_t n = 0;
    for (const auto& m : ms) n += m.header.kind == kind;
    return n;
}

void expectColour(const hosttest::Received& m, std::uint32_t x, std::uint32_t y, std::array<float, 4> want) {
    const auto p = hosttest::pixel(m.header, m.payload, x, y);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(p[c], want[c], 0.01) << "component " << c << " at " << x << "," << y;
}

// The counter tile paints red = draws / 250.
int drawNumber(const hosttest::Received& m) {
    return static_cast<int>(std::lround(hosttest::pixel(m.header, m.payload, 0, 0)[0] * 250));
}

} // namespace

TEST(TileHostPlugIns, EveryFailedLoadGivesExactlyOneFailedWithItsReason) {
    const std::string notAFolder = CORVANE_BINARY_DIR "/plugins/SteadyTile.docktileplugin/Contents/Info.plist";
    struct Case { std::string path, reason; };
    const std::vector<Case> cases = {
        {"/no/such/Tile.docktileplugin", "no bundle"},
        {notAFolder, "no bundle"},
        {plugIn("BrokenLibrary"), "load NSCocoaErrorDomain 3588"},
        {plugIn("NoPrincipalClass"), "no principal class"},
        {plugIn("NotAPlugIn"), "not a dock tile plug-in"},
        {plugIn("LateTile"), "no content view"},  // normal mode does not wait for the view
    };
    Host host;
    std::uint32_t slot = 10;
    for (const auto& c : cases) {
        host.load(++slot, c.path);
        const auto ms = host.untilRelieved();
        ASSERT_EQ(ms.size(), 2u) << c.path;  // the failure, then relief: nothing else
        EXPECT_EQ(ms[0].header.kind, failed) << c.path;
        EXPECT_EQ(ms[0].header.slot, slot) << c.path;
        EXPECT_EQ(ms[0].text(), c.reason) << c.path;
    }
}

// Text the size of a header, then more than a frame header's worth: either would be read as
// messages if it reached the launcher's pipe.
TEST(TileHostPlugIns, WhatAPlugInPrintsNeverReachesTheMessageStream) {
    Host host({"CORVANE_TILE_CHATTER=" + std::string(200, 'x')});
    host.load(3, plugIn("SteadyTile"));
    const auto ms = host.untilRelieved();
    ASSERT_EQ(ms.size(), 3u);
    EXPECT_EQ(ms[0].header.kind, loaded);
    EXPECT_EQ(ms[1].header.kind, frame);
    expectColour(ms[1], 127, 127, {0.2f, 0.4f, 0.8f, 1});
    host.process.send(hosttest::unload(3));  // the plug-in prints once more when it lets go
    EXPECT_EQ(host.untilRelieved().size(), 1u);
}

// The next command waits in the pipe while the plug-in reads standard input: had it the pipe,
// it would take that command (or find it already taken), and slot 2 would never answer.
TEST(TileHostPlugIns, APlugInReadingStandardInputFindsNothingThereAndTakesNoCommand) {
    test::TempDir dir;
    const std::string report = dir.file("stdin.txt");
    Host host({"CORVANE_TILE_STDIN_REPORT=" + report});
    host.load(1, plugIn("SteadyTile"));
    host.load(2, plugIn("CounterTile"));
    std::vector<std::uint32_t> loadedSlots;
    for (int i = 0; i < 2; ++i)
        for (const auto& m : host.untilRelieved())
            if (m.header.kind == loaded) loadedSlots.push_back(m.header.slot);
    EXPECT_EQ(loadedSlots, (std::vector<std::uint32_t>{1, 2}));
    std::ifstream in(report);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "end of file");
}

TEST(TileHostPlugIns, AContentViewOverTheLimitIsNotUsable) {
    Host host({"CORVANE_TILE_POINTS=1025"});
    host.load(1, plugIn("SteadyTile"));
    const auto ms = host.untilRelieved();
    ASSERT_EQ(ms.size(), 2u);
    EXPECT_EQ(ms[0].header.kind, failed);
    EXPECT_EQ(ms[0].text(), "no content view");
}

TEST(TileHostPlugIns, ASteadyTileIsLoadedThenSentOnceAsPaddedHalfFloatPixelsTopRowFirst) {
    Host host;
    host.load(3, plugIn("SteadyTile"));
    const auto ms = host.untilRelieved();
    ASSERT_EQ(ms.size(), 3u);
    EXPECT_EQ(ms[0].header.kind, loaded);
    EXPECT_EQ(ms[0].header.slot, 3u);
    EXPECT_EQ(ms[0].header.pointWidth, 64.0);
    EXPECT_EQ(ms[0].header.pointHeight, 64.0);
    const auto& f = ms[1];
    ASSERT_EQ(f.header.kind, frame);
    EXPECT_EQ(f.header.slot, 3u);
    EXPECT_EQ(f.header.generation, 1u);
    EXPECT_EQ(f.header.flags, 0u);
    EXPECT_EQ(f.header.width, 128u);
    EXPECT_EQ(f.header.height, 128u);
    EXPECT_EQ(f.header.bytesPerRow, 1024u);
    EXPECT_EQ(f.header.payloadLength, 131072u);
    EXPECT_EQ(f.payload.size(), 131072u);
    EXPECT_EQ(f.header.pointWidth, 64.0);
    expectColour(f, 0, 0, {1, 1, 1, 1});            // the white quarter is at the top left
    expectColour(f, 127, 127, {0.2f, 0.4f, 0.8f, 1});
    expectColour(f, 0, 127, {0.2f, 0.4f, 0.8f, 1});
    ::mkdir(CORVANE_BINARY_DIR "/pictures", 0755);
    hosttest::writePNG(CORVANE_BINARY_DIR "/pictures/tilehost-steady.png", f.header, f.payload);
}

TEST(TileHostPlugIns, UnchangedPixelsAreSentAgainOnlyUnderANewGeneration) {
    Host host;
    host.load(1, plugIn("SteadyTile"));
    EXPECT_EQ(countKind(host.untilRelieved(), frame), 1u);
    host.configure(1);
    EXPECT_EQ(countKind(host.untilRelieved(), frame), 0u);
    host.configure(2);
    const auto ms = host.untilRelieved();
    ASSERT_EQ(countKind(ms, frame), 1u);
    EXPECT_EQ(ms[0].header.generation, 2u);
}

TEST(TileHostPlugIns, ABlankPictureIsNeverSentAndLeavesTheLastFrameToCompareWith) {
    Host host({"CORVANE_TILE_REDRAW=blank-odd"});
    host.load(1, plugIn("CounterTile"));
    auto ms = host.untilRelieved();  // draw 1: blank
    EXPECT_EQ(countKind(ms, loaded), 1u);
    EXPECT_EQ(countKind(ms, frame), 0u);
    host.configure(1);  // draw 2: the picture
    EXPECT_EQ(countKind(host.untilRelieved(), frame), 1u);
    host.configure(1);  // draw 3: blank again
    EXPECT_EQ(countKind(host.untilRelieved(), frame), 0u);
    // Draw 4 equals draw 2; had the blank taken its place, it would go out again.
    host.configure(1);
    EXPECT_EQ(countKind(host.untilRelieved(), frame), 0u);
}

TEST(TileHostPlugIns, RedrawRequestsWithinOnePassGiveOneRender) {
    Host host({"CORVANE_TILE_REDRAW=burst"});
    host.load(1, plugIn("CounterTile"));
    std::vector<hosttest::Received> frames;
    while (frames.size() < 2) {
        const auto m = host.next();
        if (m.header.kind == frame) frames.push_back(m);
        ASSERT_NE(m.header.kind, 0u);
    }
    EXPECT_EQ(drawNumber(frames[0]), 1);
    EXPECT_EQ(drawNumber(frames[1]), 2);  // ten requests from another thread, one render
    // Uncoalesced renders would already be queued ahead of this snapshot and count up first.
    host.process.send(hosttest::snapshot(1, 9, 2));
    for (;;) {
        const auto m = host.next();
        ASSERT_NE(m.header.kind, 0u);
        if (m.header.kind != frame) continue;
        EXPECT_EQ(m.header.flags, 4u);
        EXPECT_EQ(drawNumber(m), 3);
        break;
    }
}

TEST(TileHostPlugIns, FramesStopAt2048Pixels) {
    {
        Host host({"CORVANE_TILE_POINTS=1024"});
        host.load(1, plugIn("SteadyTile"));
        const auto ms = host.untilRelieved();
        ASSERT_EQ(countKind(ms, frame), 1u);
        EXPECT_EQ(ms[1].header.width, 2048u);
        EXPECT_EQ(ms[1].header.height, 2048u);
        EXPECT_EQ(ms[1].header.bytesPerRow, 16384u);
        EXPECT_EQ(ms[1].payload.size(), 2048u * 16384u);
    }
    {
        Host host({"CORVANE_TILE_POINTS=1024"}, 3, 3);
        host.load(1, plugIn("SteadyTile"));
        const auto ms = host.untilRelieved();
        EXPECT_EQ(countKind(ms, loaded), 1u);
        EXPECT_EQ(countKind(ms, frame), 0u);
    }
}

TEST(TileHostPlugIns, SnapshotsAnswerInsideTheirScaleRangeWithTheirOwnGeneration) {
    Host host({"CORVANE_TILE_ICON_SERVICES=1"}, 1, 2);
    host.load(2, plugIn("SteadyTile"));
    auto ms = host.untilRelieved();
    ASSERT_EQ(countKind(ms, frame), 1u);
    EXPECT_EQ(ms[1].header.flags, 16u);
    EXPECT_EQ(ms[1].header.width, 64u);
    // Out of range (largest + 0.002, under 0.25, unknown slot): ignored, no relief either;
    // the snapshot after them is the next thing written.
    host.process.send(hosttest::snapshot(2, 50, 2.002));
    host.process.send(hosttest::snapshot(2, 51, 0.2));
    host.process.send(hosttest::snapshot(9, 52, 1));
    host.process.send(hosttest::snapshot(2, 77, 2.0005));
    ms = host.untilRelieved();
    ASSERT_EQ(ms.size(), 2u);
    const auto& s = ms[0];
    EXPECT_EQ(s.header.kind, frame);
    EXPECT_EQ(s.header.generation, 77u);
    EXPECT_EQ(s.header.flags, 20u);
    EXPECT_EQ(s.header.width, 128u);  // round(2.0005 × 64)
    EXPECT_EQ(s.header.pointWidth, 64.0);
    // A snapshot leaves the regular frames alone: the same picture is still not sent again.
    host.configure(1, 1, 2);
    EXPECT_EQ(countKind(host.untilRelieved(), frame), 0u);
}

TEST(TileHostPlugIns, AnUnloadedSlotDrawsNoMoreAndItsNumberCanBeUsedAgain) {
    Host host;
    host.load(4, plugIn("SteadyTile"));
    EXPECT_EQ(countKind(host.untilRelieved(), frame), 1u);
    host.load(4, plugIn("SteadyTile"));  // in use: ignored
    host.process.send(hosttest::unload(4));
    EXPECT_EQ(host.untilRelieved().size(), 1u);
    host.configure(2);  // renders nothing: no slots
    host.load(4, plugIn("SteadyTile"));
    const auto ms = host.untilRelieved();
    ASSERT_EQ(ms.size(), 3u);
    EXPECT_EQ(ms[0].header.kind, loaded);
    EXPECT_EQ(ms[1].header.kind, frame);
    EXPECT_EQ(ms[1].header.generation, 2u);
}

TEST(TileHostPlugIns, BeforeTheFirstConfigureSlotsLoadButDrawNothing) {
    HostProcess process(program);
    ASSERT_TRUE(process.read());
    process.send(hosttest::load(1), plugIn("SteadyTile"));
    const auto first = process.read();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->header.kind, loaded);
    // Relief after the default quiet delay of 2 s, with no frame before it.
    const auto second = process.read(10);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->header.kind, relieved);
    process.send(hosttest::configure(5, 1, 0, 0, 600, 1));
    const auto third = process.read();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->header.kind, frame);
    EXPECT_EQ(third->header.generation, 5u);
}

TEST(TileHostPlugIns, TheClockRedrawsOnItsTimer) {
    Host host;
    host.load(1, plugIn("ClockTile"));
    std::vector<hosttest::Received> frames;
    while (frames.size() < 2) {
        const auto m = host.next();
        ASSERT_NE(m.header.kind, 0u);
        ASSERT_NE(m.header.kind, failed) << m.text();
        if (m.header.kind == frame) frames.push_back(m);
    }
    // The minute hand may not have moved, but the frame came from the timer.
    EXPECT_EQ(frames[0].header.width, 128u);
    EXPECT_EQ(frames[1].header.width, 128u);
}

// A copy cut short (an interrupted install, a full disk): dlopen would map the missing pages and
// the loader's first touch of them would end the whole host with SIGBUS.
TEST(TileHostPlugIns, ACutShortPlugInFailsAsNotLoadableAndTheOtherSlotsLiveOn) {
    test::TempDir scratch;
    const fs::path whole = plugIn("SteadyTile");
    std::ifstream in(whole / "Contents" / "MacOS" / "SteadyTile", std::ios::binary);
    const std::string code(std::istreambuf_iterator<char>(in), {});
    const std::vector<std::size_t> lengths = {64, 500, 3000, 7000, 11000, 15000, 19000, 23000, 27000, 31000};
    Host host;
    host.load(1, whole.string());
    EXPECT_EQ(countKind(host.untilRelieved(), frame), 1u);
    std::uint32_t slot = 10;
    for (const std::size_t length : lengths) {
        ASSERT_LT(length, code.size());
        const fs::path cut = fs::path(scratch.path()) / ("Cut" + std::to_string(length) + ".docktileplugin");
        fs::create_directories(cut / "Contents" / "MacOS");
        fs::copy_file(whole / "Contents" / "Info.plist", cut / "Contents" / "Info.plist");
        std::ofstream(cut / "Contents" / "MacOS" / "SteadyTile", std::ios::binary) << code.substr(0, length);
        host.load(++slot, cut.string());
        const auto ms = host.untilRelieved();
        ASSERT_EQ(ms.size(), 2u) << length;
        EXPECT_EQ(ms[0].header.kind, failed) << length;
        EXPECT_EQ(ms[0].header.slot, slot) << length;
        EXPECT_EQ(ms[0].text(), "load NSCocoaErrorDomain 3584") << length;
    }
    // The host is still there and still draws.
    host.load(2, plugIn("CounterTile"));
    const auto ms = host.untilRelieved();
    EXPECT_EQ(countKind(ms, loaded), 1u);
    EXPECT_EQ(countKind(ms, frame), 1u);
}

// Headers that point past the end of the file in ways a plain sum would wrap around.
TEST(TileHostPlugIns, TheELFCheckRefusesEveryRangeOutsideTheFileWithoutWrappingAround) {
    std::ifstream in(plugIn("SteadyTile") + "/Contents/MacOS/SteadyTile", std::ios::binary);
    const std::string code(std::istreambuf_iterator<char>(in), {});
    ASSERT_GT(code.size(), sizeof(Elf64_Ehdr));
    Elf64_Ehdr header;
    std::memcpy(&header, code.data(), sizeof header);
    const auto firstLoad = [&] {
        for (std::size_t i = 0; i < header.e_phnum; ++i) {
            Elf64_Phdr p;
            std::memcpy(&p, code.data() + header.e_phoff + i * sizeof p, sizeof p);
            if (p.p_type == PT_LOAD) return header.e_phoff + i * sizeof p;
        }
        return std::uint64_t{0};
    }();
    ASSERT_NE(firstLoad, 0u);
    const auto withField = [&](std::size_t at, auto value) {
        std::string out = code;
        std::memcpy(out.data() + at, &value, sizeof value);
        return out;
    };
    struct Case { std::string name, bytes; bool fits; };
    const std::vector<Case> cases = {
        {"whole", code, true},
        {"another class", withField(EI_CLASS, std::uint8_t{ELFCLASS32}), true},
        {"not ELF", withField(0, std::uint8_t{'x'}), false},
        {"header table far away", withField(offsetof(Elf64_Ehdr, e_phoff), ~std::uint64_t{0} - 8), false},
        {"odd table entries", withField(offsetof(Elf64_Ehdr, e_phentsize), std::uint16_t{32}), false},
        {"too many entries", withField(offsetof(Elf64_Ehdr, e_phnum), std::uint16_t{0xfffe}), false},
        {"segment offset wraps", withField(firstLoad + offsetof(Elf64_Phdr, p_offset), ~std::uint64_t{0} - 8), false},
        {"segment size wraps", withField(firstLoad + offsetof(Elf64_Phdr, p_filesz), ~std::uint64_t{0}), false},
        {"segment one byte too long", withField(firstLoad + offsetof(Elf64_Phdr, p_filesz), std::uint64_t{code.size() + 1}), false},
        {"segment ends at the end", withField(firstLoad + offsetof(Elf64_Phdr, p_filesz), std::uint64_t{code.size()}), true},
    };
    test::TempDir scratch;
    for (const auto& c : cases) {
        const std::string path = scratch.file("code");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(elfFitsInFile(path), c.fits) << c.name;
    }
}

// The program is looked at before the check opens it; whatever has been put in its place since
// (a FIFO, a folder, a link to /dev/zero) is refused without waiting.
TEST(TileHostPlugIns, TheELFCheckRefusesWhatIsNoRegularFileAtOnce) {
    for (const auto& hostile : test::hostileFiles()) {
        if (std::string(hostile.name) == "sparse 3 GiB file" || std::string(hostile.name) == "empty file") continue;
        SCOPED_TRACE(hostile.name);
        test::TempDir scratch;
        const std::string path = scratch.file("code");
        ASSERT_TRUE(hostile.make(path));
        const auto run = test::runBounded([&] { return elfFitsInFile(path) ? 1 : 0; }, 2);
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
    }
}

// The launcher closing the host's input while a 32 MiB frame is half written (the pipe holds
// about 1 MiB) must not cut the frame: it arrives whole, then the stream ends with status 0.
TEST(TileHostPlugIns, AFrameBeingWrittenWhenInputEndsArrivesWholeBeforeTheHostExits) {
    Host host({"CORVANE_TILE_POINTS=1024"});
    host.load(1, plugIn("SteadyTile"));
    ASSERT_EQ(host.next().header.kind, loaded);
    Wire::Header head{};
    ASSERT_EQ(host.process.readBytes(head.data(), head.size()), head.size());
    const auto header = Wire::decodeMessage(head);
    ASSERT_TRUE(header);
    ASSERT_EQ(header->kind, frame);
    ASSERT_EQ(header->payloadLength, 32u << 20);
    // The host is now blocked writing the rest; its reader sees the end of input at once.
    host.process.closeInput();
    std::vector<std::uint8_t> payload(header->payloadLength);
    EXPECT_EQ(host.process.readBytes(payload.data(), payload.size()), payload.size());
    // Only whole messages may follow (the relief the frame asked for, if it began in time).
    std::vector<std::uint8_t> rest(4096);
    EXPECT_EQ(host.process.readBytes(rest.data(), rest.size()) % sizeof head, 0u);
    EXPECT_EQ(host.process.wait(), 0);
}
