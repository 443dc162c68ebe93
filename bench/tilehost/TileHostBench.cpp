// Streams frames of a tile that redraws as fast as it can (128 x 128 and 512 x 512 pixels)
// from the real host to this process, then pushes the same number of bytes, message by
// message, through a bare pipe from a child process that also keeps writing between rounds.
// Both streams are read by the same code (header, then payload into one reused buffer), so the
// difference is the host's own work.
// The machine may be busy with other work, so the two alternate over many short rounds, taking
// turns at going first, and each round's ratio pairs two neighbouring runs; the median round
// is printed with the spread of the middle half and of all rounds, so that one run tells
// whether a change helped. Prints frames per second for both and
// `ratio <side>: <host throughput / bare pipe throughput>`.

#include "HostProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace corvane;

namespace {

const std::string host = CORVANE_BINARY_DIR "/bin/corvane_tilehost";
const std::string counter = CORVANE_BINARY_DIR "/plugins/CounterTile.docktileplugin";

double monotonic() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The largest pipe buffer the system grants; the host and the bare pipe both ask for it.
std::size_t pipeMaxSize() {
    long largest = 1 << 20;
    if (FILE* f = std::fopen("/proc/sys/fs/pipe-max-size", "r")) {
        if (std::fscanf(f, "%ld", &largest) != 1) largest = 1 << 20;
        std::fclose(f);
    }
    return static_cast<std::size_t>(std::max(largest, 4096L));
}

struct Run { double seconds; std::size_t frames; std::size_t bytes; double renderMicroseconds = 0; };

// Reads whole messages from a descriptor: the header, then the payload into `buffer`. The
// payload length comes from the header. False at the end of the stream.
bool readMessage(int fd, std::vector<std::uint8_t>& buffer, Wire::Message& header) {
    auto fill = [fd](std::uint8_t* into, std::size_t want) {
        std::size_t done = 0;
        while (done < want) {
            const ssize_t n = ::read(fd, into + done, want - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    };
    Wire::Header head{};
    if (!fill(head.data(), head.size())) return false;
    const auto decoded = Wire::decodeMessage(head);
    if (!decoded) return false;
    header = *decoded;
    if (buffer.size() < header.payloadLength) buffer.resize(header.payloadLength);
    return fill(buffer.data(), header.payloadLength);
}

// Reads `frames` frames and times them, after a lead-in of frames that are read untimed: a
// stream that waited on its full pipe starts with a pipe's worth of frames already written, and
// timing those would measure the pipe, not the writer.
Run timeFrames(int fd, std::size_t frames, std::vector<std::uint8_t>& buffer) {
    Run run{0, 0, 0};
    Wire::Message header;
    static const std::size_t pipeBytes = pipeMaxSize();
    std::size_t lead = 0;
    do {  // the first frame sizes the buffer
        if (!readMessage(fd, buffer, header)) return run;
        if (header.kind == 2) ++lead;
    } while (lead < 1 + pipeBytes / std::max<std::size_t>(buffer.size(), 1));
    const double start = monotonic();
    while (run.frames < frames && readMessage(fd, buffer, header)) {
        if (header.kind != 2) continue;
        ++run.frames;
        run.bytes += Wire::headerSize + header.payloadLength;
        run.renderMicroseconds += header.renderMicroseconds;
    }
    run.seconds = monotonic() - start;
    return run;
}

// The host at scale 1, so a tile of `side` points gives frames of `side` pixels. It keeps
// streaming between rounds (blocked on the full pipe while the bare pipe runs).
class HostStream {
public:
    explicit HostStream(int side)
        : process_(host, {}, {"CORVANE_TILE_POINTS=" + std::to_string(side), "CORVANE_TILE_REDRAW=continuous"}) {}

    // Waits for the first frame, so loading the plug-in is not measured.
    bool start() {
        if (!process_.read(10)) return false;  // hello
        process_.send(hosttest::configure(1, 1, 0, 60, 600, 1));
        process_.send(hosttest::load(1), counter);
        for (;;) {
            const auto m = process_.read(20);
            if (!m) return false;
            if (m->header.kind == 3) {
                std::fprintf(stderr, "load failed: %s\n", m->text().c_str());
                return false;
            }
            if (m->header.kind == 2) return true;
        }
    }

    Run stream(std::size_t frames) { return timeFrames(process_.outputDescriptor(), frames, buffer_); }

private:
    hosttest::HostProcess process_;
    std::vector<std::uint8_t> buffer_;
};

// Frame messages of that size written by a child into a bare pipe (as large as the host makes
// its own), each with one write loop. Like the host, the child is started once and keeps
// writing, blocked on the full pipe between rounds, so both streams run on settled processes.
class BareStream {
public:
    explicit BareStream(std::size_t payloadBytes) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        ::fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(pipeMaxSize()));
        child_ = ::fork();
        if (child_ == 0) {
            ::signal(SIGPIPE, SIG_IGN);
            ::close(fds[0]);
            Wire::Message m;
            m.kind = 2;
            m.payloadLength = static_cast<std::uint32_t>(payloadBytes);
            const Wire::Header head = Wire::encode(m);
            std::vector<std::uint8_t> message(Wire::headerSize + payloadBytes, 0x3C);
            std::memcpy(message.data(), head.data(), head.size());
            for (;;) {  // until the reader closes its end
                std::size_t done = 0;
                while (done < message.size()) {
                    const ssize_t n = ::write(fds[1], message.data() + done, message.size() - done);
                    if (n <= 0) _exit(0);
                    done += static_cast<std::size_t>(n);
                }
            }
        }
        ::close(fds[1]);
        fd_ = fds[0];
        Wire::Message header;
        if (child_ < 0 || !readMessage(fd_, buffer_, header)) close();  // the first message warms the pipe
    }
    ~BareStream() { close(); }
    BareStream(const BareStream&) = delete;
    BareStream& operator=(const BareStream&) = delete;

    Run stream(std::size_t frames) { return fd_ < 0 ? Run{0, 0, 0} : timeFrames(fd_, frames, buffer_); }

private:
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (child_ > 0) {
            int status;
            ::waitpid(child_, &status, 0);
        }
        child_ = -1;
    }

    pid_t child_ = -1;
    int fd_ = -1;
    std::vector<std::uint8_t> buffer_;
};

double rate(const Run& r) { return r.seconds > 0 ? double(r.bytes) / r.seconds : 0; }

// The value at fraction `at` (0...1) of sorted values.
double quantile(const std::vector<double>& sorted, double at) {
    return sorted[static_cast<std::size_t>(at * double(sorted.size() - 1) + 0.5)];
}

} // namespace

int main() {
    constexpr int rounds = 41;
    int status = 0;
    for (int side : {128, 512}) {
        // About ten milliseconds of bare pipe per round.
        const std::size_t frames = side == 128 ? 200 : 16;
        HostStream stream(side);
        if (!stream.start()) {
            std::printf("tile %d: the host streamed no frames\n", side);
            status = 1;
            continue;
        }
        std::vector<double> ratios;
        Run hostTotal{0, 0, 0}, bareTotal{0, 0, 0};
        std::unique_ptr<BareStream> bareStream;
        for (int round = 0; round < rounds; ++round) {
            Run hosted{0, 0, 0}, bare{0, 0, 0};
            const bool hostFirst = round % 2 == 0 || !bareStream;
            if (!hostFirst) bare = bareStream->stream(frames);
            hosted = stream.stream(frames);
            if (hosted.frames < frames) break;
            if (!bareStream) bareStream = std::make_unique<BareStream>(hosted.bytes / hosted.frames - Wire::headerSize);
            if (hostFirst) bare = bareStream->stream(frames);
            if (rate(bare) <= 0) break;
            ratios.push_back(rate(hosted) / rate(bare));
            hostTotal = {hostTotal.seconds + hosted.seconds, hostTotal.frames + hosted.frames, hostTotal.bytes + hosted.bytes,
                         hostTotal.renderMicroseconds + hosted.renderMicroseconds};
            bareTotal = {bareTotal.seconds + bare.seconds, bareTotal.frames + bare.frames, bareTotal.bytes + bare.bytes};
        }
        if (ratios.size() < rounds) {
            std::printf("tile %d: the host stopped streaming\n", side);
            status = 1;
            continue;
        }
        std::sort(ratios.begin(), ratios.end());
        std::printf("tile %dx%d px: host %.0f frames/s (%.1f MB/s, %.0f us drawing each), bare pipe %.0f frames/s "
                    "(%.1f MB/s), %d paired rounds of %zu frames\n",
                    side, side, double(hostTotal.frames) / hostTotal.seconds, rate(hostTotal) / 1e6,
                    hostTotal.renderMicroseconds / double(hostTotal.frames),
                    double(bareTotal.frames) / bareTotal.seconds, rate(bareTotal) / 1e6, rounds, frames);
        std::printf("ratio %d: %.3f (middle half %.3f...%.3f, all rounds %.3f...%.3f)\n", side, quantile(ratios, 0.5),
                    quantile(ratios, 0.25), quantile(ratios, 0.75), ratios.front(), ratios.back());
    }
    return status;
}
