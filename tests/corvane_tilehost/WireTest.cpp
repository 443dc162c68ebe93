// The protocol's bytes: header layouts, limits, builders and the read/write loops over memory.

#include "corvane_tilehost/Wire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace corvane;

namespace {

// Takes ints so that characters and hex values can stand in one list; each is cut to its low eight
// bits.
std::vector<std::uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<std::uint8_t> out;
    for (int v : list) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// A read(2)-shaped source over memory that hands out at most `chunk` bytes per call and can
// fail once with EINTR before each call.
struct MemoryReader {
    std::vector<std::uint8_t> data;
    // The default is far larger than the test data, so a reader that does not set it gets whatever
    // it asks for in one piece.
    std::size_t chunk = 1 << 20;
    bool interruptEachCall = false;
    // Bytes handed out so far. Tests compare it with the header size to see how far the reader
    // went.
    std::size_t at = 0;
    // Makes failures and data alternate: a call that fails sets it, the next one clears it and
    // delivers.
    bool interrupted = false;
    std::size_t calls = 0;
    ssize_t operator()(std::uint8_t* into, std::size_t want) {
        ++calls;
        if (interruptEachCall && !interrupted) {
            interrupted = true;
            errno = EINTR;
            return -1;
        }
        interrupted = false;
        // With 56 bytes wanted and a chunk of 5, eleven calls give 5 bytes and the twelfth gives
        // 1. Once the data is used up this is 0, which is how read(2) reports the end.
        const std::size_t n = std::min({want, chunk, data.size() - at});
        std::memcpy(into, data.data() + at, n);
        at += n;
        return static_cast<ssize_t>(n);
    }
};

// The number of payload bytes is separate from the header's payloadLength, so a header can
// announce more than follows. The bytes count up and wrap at 256, which makes lost or shifted
// bytes visible.
void append(std::vector<std::uint8_t>& to, const Wire::Received& h, std::size_t payloadBytes) {
    const auto head = Wire::encode(h);
    to.insert(to.end(), head.begin(), head.end());
    for (std::size_t i = 0; i < payloadBytes; ++i) to.push_back(static_cast<std::uint8_t>(i));
}

} // namespace

TEST(Wire, CommandHeaderLaysOutEveryFieldLittleEndianWithoutGaps) {
    Wire::Received h;
    h.command = 1;
    // Four different bytes per number, so a wrong byte order or a swapped field cannot pass:
    // 0x01020304 has to come out as 4, 3, 2, 1.
    h.slot = 0x01020304;
    h.generation = 0x0A0B0C0D;
    h.flags = 0x28;
    h.payloadLength = 4096;
    h.scale = 2.0;
    h.reliefDelay = 0.5;
    h.reliefCeiling = -1.0;
    h.largest = std::numeric_limits<double>::infinity();
    const auto b = Wire::encode(h);
    // Six 32-bit fields and four doubles make 24 + 32 = 56 bytes. The first four are the magic,
    // which the test leaves at its default. The length 4096 is 0x1000, hence 0, 0x10, 0, 0.
    const auto want = bytes({0x43, 0x54, 0x42, 0x48, 1, 0, 0, 0, 4, 3, 2, 1, 0x0D, 0x0C, 0x0B, 0x0A,
                             0x28, 0, 0, 0, 0, 0x10, 0, 0,
                             0, 0, 0, 0, 0, 0, 0, 0x40,           // 2.0
                             0, 0, 0, 0, 0, 0, 0xE0, 0x3F,        // 0.5
                             0, 0, 0, 0, 0, 0, 0xF0, 0xBF,        // -1.0
                             0, 0, 0, 0, 0, 0, 0xF0, 0x7F});      // +inf
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.end()), want);
    const auto back = Wire::decodeReceived(b);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->slot, h.slot);
    EXPECT_EQ(back->generation, h.generation);
    EXPECT_EQ(back->payloadLength, 4096u);
    EXPECT_EQ(back->reliefCeiling, -1.0);
    EXPECT_TRUE(std::isinf(back->largest));
}

TEST(Wire, MessageHeaderLaysOutEveryFieldLittleEndianWithoutGaps) {
    // The row size and payload length are not passed in but derived: 128 pixels of 8 bytes give
    // 1024 per row, and 128 rows give 131072. Ten 32-bit fields and two doubles again fill 56
    // bytes.
    const auto m = Wire::frame(3, 9, Wire::flags::iconServices | Wire::flags::snapshotAnswer, 128, 128,
                               0.001234, 64.0, 64.0);
    const auto b = Wire::encode(m);
    const auto want = bytes({0x46, 0x54, 0x42, 0x48, 2, 0, 0, 0, 3, 0, 0, 0, 9, 0, 0, 0,
                             20, 0, 0, 0, 128, 0, 0, 0, 128, 0, 0, 0, 0x00, 0x04, 0, 0,
                             0, 0, 2, 0,            // 131072
                             0xD2, 0x04, 0, 0,      // 1234 us
                             0, 0, 0, 0, 0, 0, 0x50, 0x40,
                             0, 0, 0, 0, 0, 0, 0x50, 0x40});
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.end()), want);
    EXPECT_EQ(Wire::decodeMessage(b), m);
}

TEST(Wire, ShortInputDecodesToNothing) {
    // One byte short of a header, the closest length that must be refused.
    std::vector<std::uint8_t> b(55, 0);
    EXPECT_FALSE(Wire::decodeReceived(b));
    EXPECT_FALSE(Wire::decodeMessage(b));
}

TEST(Wire, FrameRowsArePaddedToSixtyFourBytes) {
    struct Case { std::uint32_t width, height, bytesPerRow, payload; };
    // A row is width times 8 bytes, rounded up to a multiple of 64. Width 8 gives exactly 64 and
    // stays; width 9 gives 72 and becomes 128, so two rows take 256. The largest case is 33554432
    // bytes, well within 32 bits.
    const std::vector<Case> cases = {
        {128, 128, 1024, 131072}, {10, 3, 128, 384}, {1, 1, 64, 64}, {8, 1, 64, 64}, {9, 2, 128, 256},
        {2048, 2048, 16384, 16384u * 2048u},
    };
    for (const auto& c : cases) {
        const auto m = Wire::frame(1, 0, 0, c.width, c.height, 0, 0, 0);
        EXPECT_EQ(m.bytesPerRow, c.bytesPerRow) << c.width;
        EXPECT_EQ(m.payloadLength, c.payload) << c.width;
    }
}

TEST(Wire, MessagesLeaveUnusedFieldsZero) {
    const auto h = Wire::hello(true);
    EXPECT_EQ(h.kind, 1u);
    EXPECT_EQ(h.slot, 0u);
    // The hello message has no render generation to report; its generation field holds the fixed
    // number 4, and the flag carries the argument.
    EXPECT_EQ(h.generation, 4u);
    EXPECT_EQ(h.flags, 1u);
    EXPECT_EQ(Wire::hello(false).flags, 0u);
    // Clearing the kind and comparing with a default message checks the remaining fields in one
    // go, so a field added to the comparison later is covered too.
    auto zeroed = [](Wire::Message m) { m.kind = 0; return m; };
    EXPECT_EQ(zeroed(Wire::relieved()), Wire::Message{});
    const auto f = Wire::failed(5, "no bundle");
    EXPECT_EQ(f.kind, 3u);
    EXPECT_EQ(f.slot, 5u);
    // The length of "no bundle". Only the header is built here; the text itself is given to
    // writeMessage separately.
    EXPECT_EQ(f.payloadLength, 9u);
    EXPECT_EQ(f.pointWidth, 0.0);
    const auto l = Wire::loaded(5, 64, 32);
    EXPECT_EQ(l.kind, 7u);
    EXPECT_EQ(l.payloadLength, 0u);
    EXPECT_EQ(l.pointHeight, 32.0);
}

TEST(Wire, RenderTimeIsClampedWholeMicroseconds) {
    // 1.9 microseconds become 1, so the fraction is dropped and not rounded.
    EXPECT_EQ(Wire::renderMicroseconds(0.0000019), 1u);
    EXPECT_EQ(Wire::renderMicroseconds(-1), 0u);
    EXPECT_EQ(Wire::renderMicroseconds(std::nan("")), 0u);
    EXPECT_EQ(Wire::renderMicroseconds(4000), 4'000'000'000u);
    // The cap of 4,000,000,000 fits in 32 bits, whose limit is 4,294,967,295. Converting a value
    // as large as 1e300 without a cap would be undefined behaviour.
    EXPECT_EQ(Wire::renderMicroseconds(1e300), 4'000'000'000u);
}

TEST(Wire, OnlyFourNumbersAreCommands) {
    // 2, 3 and 4 are message kinds that travel from the host and must not be taken for commands.
    // The two sets overlap, as 7 is unload in one direction and loaded in the other; the magic
    // tells them apart.
    for (std::uint32_t n : {0u, 2u, 3u, 4u, 5u, 9u, 0xFFFFFFFFu}) EXPECT_FALSE(Wire::command(n)) << n;
    EXPECT_EQ(Wire::command(1), Wire::Command::configure);
    EXPECT_EQ(Wire::command(6), Wire::Command::load);
    EXPECT_EQ(Wire::command(7), Wire::Command::unload);
    EXPECT_EQ(Wire::command(8), Wire::Command::snapshot);
}

TEST(Wire, HeaderChecksMagicAndPayloadLimit) {
    Wire::Received h;
    // The limit is inclusive: 4096 passes and 4097 does not.
    h.payloadLength = 4096;
    EXPECT_EQ(Wire::check(h), Wire::HeaderFault::none);
    h.payloadLength = 4097;
    EXPECT_EQ(Wire::check(h), Wire::HeaderFault::payloadTooLong);
    // Back to a valid length, so the magic is the only thing wrong.
    h.payloadLength = 0;
    h.magic = Wire::messageMagic;  // the host's own magic is not a command's
    EXPECT_EQ(Wire::check(h), Wire::HeaderFault::badMagic);
}

TEST(Wire, PathsRepairInvalidUTF8) {
    struct Case { std::vector<std::uint8_t> in; std::string out; };
    // One replacement character, EF BF BD, stands for each broken piece, not for each byte. E2 82
    // is a valid beginning and gives one; C0 can start no sequence, so C0 AF gives two. F4 90 80
    // 80 lies above U+10FFFF and gives four. The literal before "b" is split because b is a hex
    // digit and would be read into the escape.
    const std::vector<Case> cases = {
        {bytes({'/', 'a', '.', 'd'}), "/a.d"},
        {bytes({0xC3, 0xA9}), "\xC3\xA9"},
        {bytes({'a', 0xFF, 'b'}), "a\xEF\xBF\xBD" "b"},
        {bytes({0xC0, 0xAF}), "\xEF\xBF\xBD\xEF\xBF\xBD"},           // overlong
        {bytes({0xED, 0xA0, 0x80}), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {bytes({0xE2, 0x82}), "\xEF\xBF\xBD"},                        // truncated at the end
        {bytes({0xE2, 0x82, 'x'}), "\xEF\xBF\xBDx"},
        {bytes({0xF0, 0x9F, 0x98, 0x80}), "\xF0\x9F\x98\x80"},
        {bytes({0xF4, 0x90, 0x80, 0x80}), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Wire::decodePath(c.in), c.out);
}

TEST(Wire, ReaderReassemblesSplitHeadersAndPayloadsAndRetriesInterruptions) {
    MemoryReader r;
    Wire::Received load;
    load.command = 6;
    load.slot = 2;
    load.payloadLength = 4096;
    append(r.data, load, 4096);
    Wire::Received other;
    // Not a known command, yet the reader must deliver it and use up its 3 bytes; otherwise the
    // unload after it would be read from the wrong place.
    other.command = 9;
    other.payloadLength = 3;
    append(r.data, other, 3);
    Wire::Received unload;
    unload.command = 7;
    unload.slot = 2;
    append(r.data, unload, 0);
    r.chunk = 5;  // every header arrives in twelve pieces
    r.interruptEachCall = true;
    std::vector<std::pair<Wire::Received, std::vector<std::uint8_t>>> got;
    const auto end = Wire::readCommands(r, [&](const Wire::Received& h, std::span<const std::uint8_t> p) {
        // Copied because the span does not own its bytes and is examined only after the reader has
        // gone on.
        got.emplace_back(h, std::vector<std::uint8_t>(p.begin(), p.end()));
    });
    EXPECT_EQ(end, Wire::ReadEnd::endOfInput);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].first.slot, 2u);
    ASSERT_EQ(got[0].second.size(), 4096u);
    // The index wraps in append, so the last byte is 4095 modulo 256, which is 255.
    EXPECT_EQ(got[0].second[4095], static_cast<std::uint8_t>(4095));
    EXPECT_EQ(got[1].first.command, 9u);
    EXPECT_EQ(got[1].second.size(), 3u);
    EXPECT_EQ(got[2].first.command, 7u);
}

TEST(Wire, ReaderStopsAtAMalformedHeaderWithoutReadingItsPayload) {
    // The second magic differs from the command magic in a single byte, 0x44 for 0x43, so a near
    // miss is refused too.
    struct Case { std::uint32_t magic, length; Wire::ReadEnd end; };
    const std::vector<Case> cases = {
        {Wire::commandMagic, 4097, Wire::ReadEnd::malformedHeader},
        {0x48425444, 0, Wire::ReadEnd::malformedHeader},
        {Wire::commandMagic, 10, Wire::ReadEnd::endOfInput},  // payload cut short by the end
    };
    for (const auto& c : cases) {
        MemoryReader r;
        Wire::Received h;
        h.magic = c.magic;
        h.command = 1;
        h.payloadLength = c.length;
        append(r.data, h, 0);
        // Five bytes follow the header. They are bait in the malformed cases, and in the last case
        // they are half of the 10 announced, so the input ends before the command can be
        // delivered.
        r.data.resize(r.data.size() + 5, 0xAA);
        int delivered = 0;
        EXPECT_EQ(Wire::readCommands(r, [&](auto&&, auto&&) { ++delivered; }), c.end);
        EXPECT_EQ(delivered, 0);
        if (c.end == Wire::ReadEnd::malformedHeader) {
            // The default chunk would have allowed more, so stopping at exactly 56 shows that the
            // bytes after a bad header were not even asked for.
            EXPECT_EQ(r.at, Wire::headerSize);
        }
    }
}

TEST(Wire, WriterSendsHeaderThenPayloadThroughShortAndInterruptedWrites) {
    std::vector<std::uint8_t> sink;
    int calls = 0;
    auto write = [&](const std::uint8_t* p, std::size_t n) -> ssize_t {
        // Each third call fails with EINTR and the others take at most 7 bytes, so the 56-byte
        // header needs eight successful writes. The writer has to go on from the first unsent
        // byte, neither repeating nor skipping some.
        if (++calls % 3 == 0) {
            errno = EINTR;
            return -1;
        }
        const std::size_t k = std::min<std::size_t>(n, 7);
        sink.insert(sink.end(), p, p + k);
        return static_cast<ssize_t>(k);
    };
    const std::string reason = "no principal class";
    const auto m = Wire::failed(4, reason);
    ASSERT_TRUE(Wire::writeMessage(write, m,
                                   std::span(reinterpret_cast<const std::uint8_t*>(reason.data()), reason.size())));
    ASSERT_EQ(sink.size(), 56 + reason.size());
    // The sink also holds the reason; decoding uses only the header at its front.
    EXPECT_EQ(Wire::decodeMessage(sink), m);
    EXPECT_EQ(std::string(sink.begin() + 56, sink.end()), reason);
}

TEST(Wire, WriterReportsAFailedOrEmptyWrite) {
    // A result of 0 counts as failure like -1, since retrying a write that makes no progress could
    // go on forever.
    for (ssize_t result : {ssize_t(-1), ssize_t(0)}) {
        std::size_t calls = 0;
        auto write = [&](const std::uint8_t*, std::size_t n) -> ssize_t {
            if (calls++ == 0) return static_cast<ssize_t>(n);  // the header goes out
            errno = EPIPE;
            return result;
        };
        const std::uint8_t payload[4] = {1, 2, 3, 4};
        EXPECT_FALSE(Wire::writeMessage(write, Wire::failed(1, "abcd"), payload));
        // One call for the header and one for the payload: EPIPE is not retried, unlike EINTR.
        EXPECT_EQ(calls, 2u);
    }
}
