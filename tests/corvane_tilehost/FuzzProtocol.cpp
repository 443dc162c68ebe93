// libFuzzer target: arbitrary bytes through the command reader, both header decoders, the path
// repair and the writer, checking round trips and that nothing reads past its buffer. Seeds in
// fuzz-corpus/protocol: command streams (the four commands, unknown ones, a payload of 4096
// bytes and one of 4097, a bad magic, a cut header, broken UTF-8 paths) and messages.

#include "corvane_tilehost/Wire.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The reader over the input, cut into pieces whose sizes come from the first byte.
    const std::size_t chunk = size ? (data[0] % 61) + 1 : 1;
    std::size_t at = 0;
    auto read = [&](std::uint8_t* into, std::size_t want) -> ssize_t {
        const std::size_t n = std::min({want, chunk, size - at});
        std::memcpy(into, data + at, n);
        at += n;
        return static_cast<ssize_t>(n);
    };
    std::size_t delivered = 0;
    Wire::readCommands(read, [&](const Wire::Received& h, std::span<const std::uint8_t> payload) {
        if (Wire::check(h) != Wire::HeaderFault::none || payload.size() != h.payloadLength) std::abort();
        const auto path = Wire::decodePath(payload);
        if (path.size() > payload.size() * 3) std::abort();
        ++delivered;
    });
    if (at > size) std::abort();

    const std::span<const std::uint8_t> all(data, size);
    if (const auto r = Wire::decodeReceived(all)) {
        const auto again = Wire::encode(*r);
        if (std::memcmp(again.data(), data, Wire::headerSize) != 0) std::abort();
    }
    if (const auto m = Wire::decodeMessage(all)) {
        const auto again = Wire::encode(*m);
        if (std::memcmp(again.data(), data, Wire::headerSize) != 0) std::abort();
        // Writing the message with the rest of the input as payload, through short writes.
        std::size_t written = 0;
        auto write = [&](const std::uint8_t*, std::size_t n) -> ssize_t {
            const std::size_t k = std::min<std::size_t>(n, chunk);
            written += k;
            return static_cast<ssize_t>(k);
        };
        if (!Wire::writeMessage(write, *m, all.subspan(Wire::headerSize))) std::abort();
        if (written != size) std::abort();
    }
    (void)Wire::decodePath(all);
    return 0;
}
