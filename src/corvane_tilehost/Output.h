#pragma once
// The launcher's pipe as the host's one message stream. The main thread hands messages over in
// order; one writer thread writes them, each with one loop over writev, so messages never
// interleave and leave in the order they were handed over. The main thread meanwhile draws the
// next frame. A failed write ends the process with status 0: the launcher has gone.

#include "corvane_tilehost/Wire.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace corvane::Output {

// Which message a send handed over: 1 for the first, counting up. 0 means none was taken (the
// process is ending), and waiting for it returns at once.
using Ticket = std::uint64_t;

// The payload is copied; for small payloads (reason texts).
Ticket send(const Wire::Message& header, std::span<const std::uint8_t> payload = {});
// The payload is not copied: it must stay unchanged until the message is written, and `owner`
// keeps its memory alive until then (a slot may drop its canvas meanwhile). Blocks while the
// messages not yet written hold more than a bounded number of bytes.
Ticket send(const Wire::Message& header, std::span<const std::uint8_t> payload, std::shared_ptr<const void> owner);
void sendFailed(std::uint32_t slot, std::string_view reason);

// Returns once that message, and every one handed over before it, is written (or its write
// failed) and its payload's owner let go.
void waitUntilWritten(Ticket ticket);
// Returns once every message handed over so far is written.
void flush();

// Where messages go: standard output unless changed (the program moves it to a descriptor of
// its own). Tests point it at a pipe or a sink.
void setDescriptor(int fd);
// In-process tests read messages through a sink instead of a descriptor, called on the sending
// thread once earlier messages are out; empty restores the descriptor. A sink that returns
// false counts as a failed write.
using Sink = std::function<bool(const Wire::Message&, std::span<const std::uint8_t>)>;
void setSink(Sink sink);
// What a failed write does, on the thread that wrote; the program's is _exit(0).
void setWriteFailureHandler(std::function<void()> handler);

// Ends the process with `status` once the message being written, if any, is out (waiting at
// most `bound`, for a launcher that stopped reading); no message starts after the call. The
// reader thread ends the process so at the end of input, so a large frame is never cut.
[[noreturn]] void exitAfterCurrentMessage(int status, std::chrono::milliseconds bound);

// Raises a pipe's buffer to the system's maximum (/proc/sys/fs/pipe-max-size), so a large
// frame goes out in few writes instead of stalling at every 64 KiB. Not a pipe: nothing.
void raisePipeBuffer(int fd);

} // namespace corvane::Output
