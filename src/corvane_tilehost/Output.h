#pragma once
// The launcher's pipe (standard output at start) as the host's one message stream. Only the
// main thread writes, each message with one loop over writev, so messages never interleave. A
// failed write ends the process with status 0: the launcher has gone.

#include "corvane_tilehost/Wire.h"

#include <chrono>
#include <functional>

namespace corvane::Output {

void send(const Wire::Message& header, std::span<const std::uint8_t> payload = {});
void sendFailed(std::uint32_t slot, std::string_view reason);

// Where messages go: standard output unless changed (the program moves it to a descriptor of
// its own). Tests point it at a pipe or a sink.
void setDescriptor(int fd);
// In-process tests read messages through a sink instead of a descriptor; empty restores the
// descriptor. A sink that returns false counts as a failed write.
using Sink = std::function<bool(const Wire::Message&, std::span<const std::uint8_t>)>;
void setSink(Sink sink);
// What a failed write does; the program's is _exit(0).
void setWriteFailureHandler(std::function<void()> handler);

// Ends the process with `status` once the message being written, if any, is out (waiting at
// most `bound`, for a launcher that stopped reading); no message starts after the call. The
// reader thread ends the process so at the end of input, so a large frame is never cut.
[[noreturn]] void exitAfterCurrentMessage(int status, std::chrono::milliseconds bound);

// Raises a pipe's buffer to the system's maximum (/proc/sys/fs/pipe-max-size), so a large
// frame goes out in few writes instead of stalling at every 64 KiB. Not a pipe: nothing.
void raisePipeBuffer(int fd);

} // namespace corvane::Output
