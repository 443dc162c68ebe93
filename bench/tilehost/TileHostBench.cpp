// Streams frames of a tile that redraws as fast as it can (128 x 128 and 512 x 512 pixels)
// from the real host to this process, then pushes the same number of bytes, message by
// message, through a bare pipe from a child process. Prints frames per second for both and
// `ratio <side>: <host throughput / bare pipe throughput>`.

#include "HostProcess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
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

struct Run { double seconds; std::size_t frames; std::size_t bytes; };

// The host at scale 1, so a tile of `side` points gives frames of `side` pixels.
std::optional<Run> streamFromHost(int side, std::size_t frames) {
    hosttest::HostProcess process(host, {}, {"CORVANE_TILE_POINTS=" + std::to_string(side),
                                             "CORVANE_TILE_REDRAW=continuous"});
    if (!process.read(10)) return std::nullopt;  // hello
    process.send(hosttest::configure(1, 1, 0, 60, 600, 1));
    process.send(hosttest::load(1), counter);
    // The first frame starts the clock, so loading the plug-in is not measured.
    std::optional<double> start;
    Run run{0, 0, 0};
    while (run.frames < frames) {
        const auto m = process.read(20);
        if (!m) return std::nullopt;
        if (m->header.kind == 3) {
            std::fprintf(stderr, "load failed: %s\n", m->text().c_str());
            return std::nullopt;
        }
        if (m->header.kind != 2) continue;
        if (!start) {
            start = monotonic();
            continue;
        }
        ++run.frames;
        run.bytes += Wire::headerSize + m->payload.size();
    }
    run.seconds = monotonic() - *start;
    return run;
}

// The same messages written by a child into a bare pipe (as large as the host makes its own),
// read here with the same reads.
Run streamBarePipe(std::size_t messageBytes, std::size_t frames) {
    int fds[2];
    if (::pipe(fds) != 0) return {0, 0, 0};
    long largest = 1 << 20;
    if (FILE* f = std::fopen("/proc/sys/fs/pipe-max-size", "r")) {
        if (std::fscanf(f, "%ld", &largest) != 1) largest = 1 << 20;
        std::fclose(f);
    }
    ::fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(largest));
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::vector<std::uint8_t> message(messageBytes, 0x3C);
        for (std::size_t i = 0; i <= frames; ++i) {
            std::size_t done = 0;
            while (done < message.size()) {
                const ssize_t n = ::write(fds[1], message.data() + done, message.size() - done);
                if (n <= 0) _exit(1);
                done += static_cast<std::size_t>(n);
            }
        }
        _exit(0);
    }
    ::close(fds[1]);
    std::vector<std::uint8_t> buffer(messageBytes);
    auto readOne = [&] {
        std::size_t done = 0;
        while (done < buffer.size()) {
            const ssize_t n = ::read(fds[0], buffer.data() + done, buffer.size() - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    };
    Run run{0, 0, 0};
    readOne();
    const double start = monotonic();
    while (run.frames < frames && readOne()) {
        ++run.frames;
        run.bytes += messageBytes;
    }
    run.seconds = monotonic() - start;
    ::close(fds[0]);
    int status;
    ::waitpid(child, &status, 0);
    return run;
}

} // namespace

int main() {
    int status = 0;
    for (int side : {128, 512}) {
        const std::size_t frames = side == 128 ? 2000 : 300;
        const auto hosted = streamFromHost(side, frames);
        if (!hosted || hosted->seconds <= 0) {
            std::printf("tile %d: the host streamed no frames\n", side);
            status = 1;
            continue;
        }
        const std::size_t messageBytes = hosted->bytes / hosted->frames;
        const Run bare = streamBarePipe(messageBytes, frames);
        const double hostRate = double(hosted->bytes) / hosted->seconds;
        const double bareRate = double(bare.bytes) / bare.seconds;
        std::printf("tile %dx%d px: host %.0f frames/s (%.1f MB/s), bare pipe %.0f frames/s (%.1f MB/s)\n", side,
                    side, double(hosted->frames) / hosted->seconds, hostRate / 1e6,
                    double(bare.frames) / bare.seconds, bareRate / 1e6);
        std::printf("ratio %d: %.3f\n", side, hostRate / bareRate);
    }
    return status;
}
