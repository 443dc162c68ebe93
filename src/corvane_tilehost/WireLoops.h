#pragma once
// The read and write loops of the pipe protocol, as templates over the system call so tests
// and the fuzzer drive them over memory. Included by Wire.h only.

#include <cerrno>
#include <sys/types.h>

namespace corvane::Wire {

namespace detail {
// Fills `want` bytes; false at the end of input or on a read error.
template <class Read>
bool fill(Read& read, std::uint8_t* into, std::size_t want) {
    std::size_t have = 0;
    while (have < want) {
        const ssize_t n = read(into + have, want - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        have += static_cast<std::size_t>(n);
    }
    return true;
}
} // namespace detail

template <class Read, class Deliver>
ReadEnd readCommands(Read&& read, Deliver&& deliver) {
    Header header{};
    std::vector<std::uint8_t> payload;
    for (;;) {
        if (!detail::fill(read, header.data(), header.size())) return ReadEnd::endOfInput;
        const Received received = *decodeReceived(header);
        if (check(received) != HeaderFault::none) return ReadEnd::malformedHeader;
        payload.resize(received.payloadLength);
        if (!detail::fill(read, payload.data(), payload.size())) return ReadEnd::endOfInput;
        deliver(received, std::span<const std::uint8_t>(payload));
    }
}

template <class Write>
bool writeMessage(Write&& write, const Message& header, std::span<const std::uint8_t> payload) {
    const Header head = encode(header);
    // One loop over both parts: the header is part 0, the payload part 1.
    const std::uint8_t* parts[2] = {head.data(), payload.data()};
    const std::size_t sizes[2] = {head.size(), payload.size()};
    std::size_t part = 0, done = 0;
    while (part < 2) {
        if (done == sizes[part]) {
            ++part;
            done = 0;
            continue;
        }
        const ssize_t n = write(parts[part] + done, sizes[part] - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace corvane::Wire
