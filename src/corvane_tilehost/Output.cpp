#include "corvane_tilehost/Output.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace corvane::Output {

namespace {
int descriptor = STDOUT_FILENO;
Sink sink;
std::function<void()> onWriteFailure = [] { _exit(0); };

// Whether a message is going out, and whether the process is ending; the reader thread waits
// on `written` for the message in flight.
std::mutex gate;
std::condition_variable written;
bool writing = false;
bool ending = false;

// Header and payload in one writev loop: one system call per message where the pipe has room,
// so the reader wakes once for a frame instead of once for its header and again for its pixels.
bool writeAll(int fd, const Wire::Message& header, std::span<const std::uint8_t> payload) {
    Wire::Header head = Wire::encode(header);
    iovec parts[2] = {{head.data(), head.size()},
                      {const_cast<std::uint8_t*>(payload.data()), payload.size()}};
    iovec* next = parts;
    int left = payload.empty() ? 1 : 2;
    while (left > 0) {
        const ssize_t n = ::writev(fd, next, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        auto done = static_cast<std::size_t>(n);
        while (left > 0 && done >= next->iov_len) {
            done -= next->iov_len;
            ++next;
            --left;
        }
        if (left > 0) {
            next->iov_base = static_cast<std::uint8_t*>(next->iov_base) + done;
            next->iov_len -= done;
        }
    }
    return true;
}
} // namespace

void send(const Wire::Message& header, std::span<const std::uint8_t> payload) {
    {
        std::lock_guard lock(gate);
        if (ending) return;  // the process is about to end: a message begun now would be cut
        writing = true;
    }
    const bool ok = sink ? sink(header, payload) : writeAll(descriptor, header, payload);
    {
        std::lock_guard lock(gate);
        writing = false;
    }
    written.notify_all();
    if (!ok && onWriteFailure) onWriteFailure();
}

void exitAfterCurrentMessage(int status, std::chrono::milliseconds bound) {
    {
        std::unique_lock lock(gate);
        ending = true;
        written.wait_for(lock, bound, [] { return !writing; });
    }
    _exit(status);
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
