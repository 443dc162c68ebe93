#include "corvane_tilehost/Output.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <vector>

namespace corvane::Output {

namespace {

// Messages handed over but not yet written may hold at most this many payload bytes (a few
// large frames); a sender waits beyond it, so a flood of snapshots cannot pile up memory.
constexpr std::size_t queuedByteLimit = std::size_t(64) << 20;

struct Pending {
    Wire::Message header;
    int fd = -1;
    Ticket ticket = 0;
    std::span<const std::uint8_t> payload;
    std::shared_ptr<const void> owner;
    std::vector<std::uint8_t> copy;  // the payload's bytes, when they were copied
};

// Only the main thread sends; only the writer thread writes to the descriptor. Everything they
// share is behind `gate`. Never destroyed: the writer thread lives as long as the process.
struct Writer {
    std::mutex gate;
    std::condition_variable queued;    // the writer waits here for work
    std::condition_variable progress;  // senders and the exit wait here for writes
    std::deque<Pending> queue;
    std::size_t queuedBytes = 0;
    Ticket handedOver = 0;
    Ticket written = 0;
    bool writing = false;
    bool ending = false;
    bool started = false;
    std::function<void()> onWriteFailure = [] { _exit(0); };
};

Writer& writer() {
    static Writer* const w = new Writer;
    return *w;
}

int descriptor = STDOUT_FILENO;
int pipeSize = 0;  // of `descriptor`, once asked; -1 when it is not a pipe
Sink sink;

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

void failed(Writer& w) {
    std::function<void()> handler;
    {
        std::lock_guard lock(w.gate);
        handler = w.onWriteFailure;
    }
    if (handler) handler();
}

void* writeMessages(void*) {
    Writer& w = writer();
    for (;;) {
        Pending next;
        {
            std::unique_lock lock(w.gate);
            // Once the process is ending nothing new starts; the exit comes within its bound.
            w.queued.wait(lock, [&] { return !w.queue.empty() && !w.ending; });
            next = std::move(w.queue.front());
            w.queue.pop_front();
            w.writing = true;
        }
        const bool ok = writeAll(next.fd, next.header, next.payload);
        // The failure is handled, and the payload let go, before anyone learns it was written.
        if (!ok) failed(w);
        const Ticket ticket = next.ticket;
        const std::size_t size = next.payload.size();
        next = Pending{};
        {
            std::lock_guard lock(w.gate);
            w.writing = false;
            w.written = ticket;
            w.queuedBytes -= size;
        }
        w.progress.notify_all();
    }
}

// The writer starts with the first message; a host that cannot start it cannot report anything.
void startWriter(Writer& w) {
    if (w.started) return;
    w.started = true;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, writeMessages, nullptr) != 0) _exit(0);
    pthread_setname_np(thread, "tilehost-writer");
    pthread_attr_destroy(&attributes);
}

// Whether the pipe has room for the whole message now, so writing it here costs one call and no
// wait: handing it to the writer thread would only add a wake-up. Not a pipe: no.
bool fitsWithoutWaiting(int fd, std::size_t bytes) {
    // The pipe's size is asked once per descriptor; only how much is unread changes per message.
    if (pipeSize == 0) pipeSize = ::fcntl(fd, F_GETPIPE_SZ);
    const int size = pipeSize;
    int unread = 0;
    if (size <= 0 || ::ioctl(fd, FIONREAD, &unread) != 0) return false;
    // Two pages spare: the oldest and newest pages of a pipe may be only partly filled.
    return Wire::headerSize + bytes + std::size_t(unread) + 2 * 4096 <= std::size_t(size);
}

// Writes on the calling thread; only when nothing is queued or being written, so the order holds.
template <class Write>
Ticket writeHere(Writer& w, Write&& write) {
    Ticket ticket;
    {
        std::lock_guard lock(w.gate);
        if (w.ending) return 0;
        w.writing = true;
        ticket = ++w.handedOver;
    }
    const bool ok = write();
    if (!ok) failed(w);
    {
        std::lock_guard lock(w.gate);
        w.writing = false;
        w.written = ticket;
    }
    w.progress.notify_all();
    return ticket;
}

Ticket sendThroughSink(const Wire::Message& header, std::span<const std::uint8_t> payload) {
    flush();  // messages queued for a descriptor before the sink was set go first
    return writeHere(writer(), [&] { return sink(header, payload); });
}

bool isIdle(Writer& w) {
    std::lock_guard lock(w.gate);
    return w.queue.empty() && !w.writing;
}

Ticket enqueue(Pending pending) {
    Writer& w = writer();
    // Only the main thread sends, so the writer cannot become busy between the test and the write.
    if (isIdle(w) && fitsWithoutWaiting(pending.fd, pending.payload.size()))
        return writeHere(w, [&] { return writeAll(pending.fd, pending.header, pending.payload); });
    Ticket ticket;
    {
        std::unique_lock lock(w.gate);
        const std::size_t size = pending.payload.size();
        w.progress.wait(lock, [&] {
            return w.ending || w.queuedBytes == 0 || w.queuedBytes + size <= queuedByteLimit;
        });
        if (w.ending) return 0;  // a message begun now would be cut
        startWriter(w);
        ticket = ++w.handedOver;
        pending.ticket = ticket;
        w.queuedBytes += size;
        w.queue.push_back(std::move(pending));
    }
    w.queued.notify_one();
    return ticket;
}

} // namespace

Ticket send(const Wire::Message& header, std::span<const std::uint8_t> payload) {
    if (sink) return sendThroughSink(header, payload);
    Pending pending;
    pending.header = header;
    pending.fd = descriptor;
    pending.copy.assign(payload.begin(), payload.end());
    pending.payload = pending.copy;
    return enqueue(std::move(pending));
}

Ticket send(const Wire::Message& header, std::span<const std::uint8_t> payload, std::shared_ptr<const void> owner) {
    if (sink) return sendThroughSink(header, payload);
    Pending pending;
    pending.header = header;
    pending.fd = descriptor;
    pending.payload = payload;
    pending.owner = std::move(owner);
    return enqueue(std::move(pending));
}

void waitUntilWritten(Ticket ticket) {
    Writer& w = writer();
    std::unique_lock lock(w.gate);
    w.progress.wait(lock, [&] { return w.written >= ticket; });
}

void flush() {
    Writer& w = writer();
    std::unique_lock lock(w.gate);
    const Ticket last = w.handedOver;
    w.progress.wait(lock, [&] { return w.written >= last; });
}

void exitAfterCurrentMessage(int status, std::chrono::milliseconds bound) {
    Writer& w = writer();
    {
        std::unique_lock lock(w.gate);
        w.ending = true;
        w.progress.wait_for(lock, bound, [&] { return !w.writing; });
    }
    _exit(status);
}

void sendFailed(std::uint32_t slot, std::string_view reason) {
    send(Wire::failed(slot, reason),
         std::span(reinterpret_cast<const std::uint8_t*>(reason.data()), reason.size()));
}

void setDescriptor(int fd) {
    descriptor = fd;
    pipeSize = 0;
}
void setSink(Sink s) {
    flush();
    sink = std::move(s);
}
void setWriteFailureHandler(std::function<void()> handler) {
    Writer& w = writer();
    std::lock_guard lock(w.gate);
    w.onWriteFailure = std::move(handler);
}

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
    if (fd == descriptor) pipeSize = 0;  // asked again at the next message
}

} // namespace corvane::Output
