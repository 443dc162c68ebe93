#include "corvane_tilehost/Output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace corvane::Output {

namespace {
int descriptor = STDOUT_FILENO;
Sink sink;
std::function<void()> onWriteFailure = [] { _exit(0); };
} // namespace

void send(const Wire::Message& header, std::span<const std::uint8_t> payload) {
    bool ok;
    if (sink) {
        ok = sink(header, payload);
    } else {
        ok = Wire::writeMessage(
            [](const std::uint8_t* p, std::size_t n) { return ::write(descriptor, p, n); }, header, payload);
    }
    if (!ok && onWriteFailure) onWriteFailure();
}

void sendFailed(std::uint32_t slot, std::string_view reason) {
    send(Wire::failed(slot, reason),
         std::span(reinterpret_cast<const std::uint8_t*>(reason.data()), reason.size()));
}

void setDescriptor(int fd) { descriptor = fd; }
void setSink(Sink s) { sink = std::move(s); }
void setWriteFailureHandler(std::function<void()> handler) { onWriteFailure = std::move(handler); }

void raisePipeBuffer(int fd) {
    long largest = 0;
    if (FILE* f = std::fopen("/proc/sys/fs/pipe-max-size", "r")) {
        if (std::fscanf(f, "%ld", &largest) != 1) largest = 0;
        std::fclose(f);
    }
    if (largest <= 0) return;
    const int current = ::fcntl(fd, F_GETPIPE_SZ);
    if (current < 0 || current >= largest) return;  // not a pipe, or already as large
    (void)::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(largest));
}

} // namespace corvane::Output
