/*
 * Lays command and message headers out as fixed-size byte blocks, reads them back, and judges and
 * builds them, keeping no state between calls. Each encode and its decode counterpart go field by
 * field through the same four byte helpers, so an offset changed in one must change in the other.
 * Incoming bytes pass through decodeReceived, then check, and only then may the payload length be
 * relied on. Outgoing messages start in a builder, which leaves unused fields at their defaults,
 * and end in encode.
 */
#include "corvane_tilehost/Wire.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace corvane::Wire {

namespace {

// Shifting instead of copying memory keeps the byte order independent of the machine: 0x48425443
// is stored as 43 54 42 48.
void put32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// The bit pattern travels unchanged, so NaN and infinities survive the trip; 1.0 becomes six zero
// bytes, then F0 3F.
void putDouble(std::uint8_t* at, double d) {
    const auto v = std::bit_cast<std::uint64_t>(d);
    for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t get32(const std::uint8_t* at) {
    std::uint32_t v = 0;
    // Each byte is widened before the shift; left as a promoted signed int, a byte of 0x80 or more
    // would be shifted into the sign bit.
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(at[i]) << (8 * i);
    return v;
}
double getDouble(const std::uint8_t* at) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t(at[i]) << (8 * i);
    return std::bit_cast<double>(v);
}

} // namespace

// Six 32-bit fields take bytes 0 to 23 and four doubles take 24 to 55, which fills the header
// exactly.
Header encode(const Received& h) {
    Header out{};
    put32(&out[0], h.magic);
    put32(&out[4], h.command);
    put32(&out[8], h.slot);
    put32(&out[12], h.generation);
    put32(&out[16], h.flags);
    put32(&out[20], h.payloadLength);
    putDouble(&out[24], h.scale);
    putDouble(&out[32], h.reliefDelay);
    putDouble(&out[40], h.reliefCeiling);
    putDouble(&out[48], h.largest);
    return out;
}

// Here ten 32-bit fields come first, so the doubles start at 40, not at 24 as in a command.
Header encode(const Message& h) {
    Header out{};
    put32(&out[0], h.magic);
    put32(&out[4], h.kind);
    put32(&out[8], h.slot);
    put32(&out[12], h.generation);
    put32(&out[16], h.flags);
    put32(&out[20], h.width);
    put32(&out[24], h.height);
    put32(&out[28], h.bytesPerRow);
    put32(&out[32], h.payloadLength);
    put32(&out[36], h.renderMicroseconds);
    putDouble(&out[40], h.pointWidth);
    putDouble(&out[48], h.pointHeight);
    return out;
}

std::optional<Received> decodeReceived(std::span<const std::uint8_t> b) {
    // This one test covers all the fixed offsets below. The magic is not judged here; that is left
    // to check.
    if (b.size() < headerSize) return std::nullopt;
    Received h;
    h.magic = get32(&b[0]);
    h.command = get32(&b[4]);
    h.slot = get32(&b[8]);
    h.generation = get32(&b[12]);
    h.flags = get32(&b[16]);
    h.payloadLength = get32(&b[20]);
    h.scale = getDouble(&b[24]);
    h.reliefDelay = getDouble(&b[32]);
    h.reliefCeiling = getDouble(&b[40]);
    h.largest = getDouble(&b[48]);
    return h;
}

std::optional<Message> decodeMessage(std::span<const std::uint8_t> b) {
    if (b.size() < headerSize) return std::nullopt;
    Message h;
    h.magic = get32(&b[0]);
    h.kind = get32(&b[4]);
    h.slot = get32(&b[8]);
    h.generation = get32(&b[12]);
    h.flags = get32(&b[16]);
    h.width = get32(&b[20]);
    h.height = get32(&b[24]);
    h.bytesPerRow = get32(&b[28]);
    h.payloadLength = get32(&b[32]);
    h.renderMicroseconds = get32(&b[36]);
    h.pointWidth = getDouble(&b[40]);
    h.pointHeight = getDouble(&b[48]);
    return h;
}

// The magic is tested first because a length from a foreign header means nothing. A payload of
// exactly 4096 bytes passes and 4097 fails. An unknown command number is no fault, since its
// payload can still be skipped by length.
HeaderFault check(const Received& h) {
    if (h.magic != commandMagic) return HeaderFault::badMagic;
    if (h.payloadLength > maxPayload) return HeaderFault::payloadTooLong;
    return HeaderFault::none;
}

// A switch instead of a cast, so that a number without an enumerator never becomes a Command.
std::optional<Command> command(std::uint32_t number) {
    switch (number) {
    case 1: return Command::configure;
    case 6: return Command::load;
    case 7: return Command::unload;
    case 8: return Command::snapshot;
    default: return std::nullopt;
    }
}

Message hello(bool refreshAvailable) {
    Message m;
    m.kind = static_cast<std::uint32_t>(Kind::hello);
    m.generation = helloGeneration;
    m.flags = refreshAvailable ? flags::refreshAvailable : 0;
    return m;
}

Message failed(std::uint32_t slot, std::string_view reason) {
    Message m;
    m.kind = static_cast<std::uint32_t>(Kind::failed);
    m.slot = slot;
    // Only the length goes into the header; the caller must send these same reason bytes as the
    // payload.
    m.payloadLength = static_cast<std::uint32_t>(reason.size());
    return m;
}

Message relieved() {
    Message m;
    m.kind = static_cast<std::uint32_t>(Kind::relieved);
    return m;
}

Message loaded(std::uint32_t slot, double pointWidth, double pointHeight) {
    Message m;
    m.kind = static_cast<std::uint32_t>(Kind::loaded);
    m.slot = slot;
    m.pointWidth = pointWidth;
    m.pointHeight = pointHeight;
    return m;
}

Message frame(std::uint32_t slot, std::uint32_t generation, std::uint32_t frameFlags, std::uint32_t width,
              std::uint32_t height, double renderSeconds, double pointWidth, double pointHeight) {
    Message m;
    m.kind = static_cast<std::uint32_t>(Kind::frame);
    m.slot = slot;
    m.generation = generation;
    m.flags = frameFlags;
    m.width = width;
    m.height = height;
    m.bytesPerRow = bytesPerRow(width);
    // Rows are padded, so this exceeds width × 8 × height for most widths: 100 × 100 gives rows of
    // 832 bytes and a payload of 83,200. At 2048 × 2048 it is 33,554,432, well within 32 bits.
    m.payloadLength = height * m.bytesPerRow;
    m.renderMicroseconds = renderMicroseconds(renderSeconds);
    m.pointWidth = pointWidth;
    m.pointHeight = pointHeight;
    return m;
}

std::uint32_t renderMicroseconds(double seconds) {
    const double us = seconds * 1e6;
    if (!(us > 0)) return 0;  // also NaN
    // Clamping has to come before the cast, because converting a double that is out of range for
    // the integer is undefined. Fractions are cut off: 1.9 microseconds gives 1.
    if (us >= double(maxRenderMicroseconds)) return maxRenderMicroseconds;
    return static_cast<std::uint32_t>(us);
}

std::string decodePath(std::span<const std::uint8_t> p) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    // Only a first guess at the size: one invalid byte grows to the three bytes of the
    // replacement.
    out.reserve(p.size());
    std::size_t i = 0;
    while (i < p.size()) {
        const std::uint8_t c = p[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // Length and the allowed range of the second byte (which rules out overlongs,
        // surrogates and values past U+10FFFF); anything else is one replaced byte.
        std::size_t len = 0;
        std::uint8_t lo = 0x80, hi = 0xBF;
        // Stray continuation bytes, C0, C1 and F5 to FF match no branch and leave len at 0. For
        // the surrogate ED A0 80, the lowered upper limit rejects A0, so each of the three bytes
        // ends up replaced separately.
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c == 0xE0) { len = 3; lo = 0xA0; }
        else if (c >= 0xE1 && c <= 0xEC) len = 3;
        else if (c == 0xED) { len = 3; hi = 0x9F; }
        else if (c >= 0xEE && c <= 0xEF) len = 3;
        else if (c == 0xF0) { len = 4; lo = 0x90; }
        else if (c >= 0xF1 && c <= 0xF3) len = 4;
        else if (c == 0xF4) { len = 4; hi = 0x8F; }
        if (len == 0) {
            out += replacement;
            ++i;
            continue;
        }
        // A truncated or broken sequence is replaced once, as its maximal valid prefix.
        std::size_t j = 1;
        while (j < len && i + j < p.size()) {
            const std::uint8_t d = p[i + j];
            const std::uint8_t l = j == 1 ? lo : 0x80, h = j == 1 ? hi : 0xBF;
            if (d < l || d > h) break;
            ++j;
        }
        if (j == len) out.append(reinterpret_cast<const char*>(&p[i]), len);
        else out += replacement;
        // The byte that broke the sequence is not consumed but examined again as a possible start:
        // 61 E2 82 62 gives "a", one replacement, then "b". As j is at least 1, the loop always
        // advances.
        i += j;
    }
    return out;
}

} // namespace corvane::Wire
