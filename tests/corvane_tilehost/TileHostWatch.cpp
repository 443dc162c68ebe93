// A launcher in miniature for people: starts the tile host, loads one plug-in, configures it
// and writes every frame it receives as a PNG file, printing one line per frame.
//
//   tilehost_watch <host> <plug-in bundle> <output folder> [frames] [scale]

#include "FramePNG.h"
#include "HostProcess.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace corvane;

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <host> <plug-in bundle> <output folder> [frames] [scale]\n", argv[0]);
        // 64 is the conventional usage error of sysexits.h, distinct from the 1 returned for
        // failures while running.
        return 64;
    }
    const std::string host = argv[1], plugIn = argv[2], folder = argv[3];
    // atoi gives 0 for text that is not a number; the loop below then ends at once and no frame is
    // written.
    const int frames = argc > 4 ? std::atoi(argv[4]) : 3;
    const double scale = argc > 5 ? std::atof(argv[5]) : 2;
    ::mkdir(folder.c_str(), 0755);

    hosttest::HostProcess process(host);
    // The greeting has to be the first message. Its flags also tell whether the host can refresh
    // icon appearance.
    const auto hello = process.read(10);
    if (!hello || hello->header.kind != static_cast<std::uint32_t>(Wire::Kind::hello)) {
        std::fprintf(stderr, "the tile host did not greet\n");
        return 1;
    }
    std::printf("tile host up (pid %d, icon-appearance refresh %s)\n", process.pid(),
                hello->header.flags ? "available" : "absent");
    process.send(hosttest::configure(1, scale, 0, 2, 30, scale));
    process.send(hosttest::load(1), plugIn);
    int written = 0;
    // Only frames count towards the end. The 10 s limit applies to each read, so other messages
    // start the wait afresh.
    while (written < frames) {
        const auto m = process.read(10);
        if (!m) {
            std::fprintf(stderr, "no message within 10 s\n");
            return 1;
        }
        switch (static_cast<Wire::Kind>(m->header.kind)) {
        case Wire::Kind::loaded:
            std::printf("slot %u loaded: %g x %g pt\n", m->header.slot, m->header.pointWidth, m->header.pointHeight);
            break;
        case Wire::Kind::failed:
            std::fprintf(stderr, "slot %u failed: %s\n", m->header.slot, m->text().c_str());
            return 1;
        case Wire::Kind::frame: {
            char name[64];
            // written is raised before use, so files start at slot1-frame001.png and the loop's
            // test already includes this frame.
            std::snprintf(name, sizeof name, "slot%u-frame%03d.png", m->header.slot, ++written);
            const std::string path = folder + "/" + name;
            hosttest::writePNG(path, m->header, m->payload);
            std::printf("slot %u  %ux%u px (%g x %g pt)  render %u us  -> %s\n", m->header.slot, m->header.width,
                        m->header.height, m->header.pointWidth, m->header.pointHeight,
                        m->header.renderMicroseconds, path.c_str());
            // Output to a pipe or file is block-buffered, so without this the lines would appear
            // late.
            std::fflush(stdout);
            break;
        }
        default:
            break;
        }
    }
    // The input is closed before waiting, since a host still reading commands would have no end of
    // input to stop on.
    process.closeInput();
    return process.wait(10) == 0 ? 0 : 1;
}
