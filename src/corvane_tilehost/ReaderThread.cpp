#include "corvane_tilehost/ReaderThread.h"

#include "corvane_tilehost/Extras.h"
#include "corvane_tilehost/Output.h"
#include "corvane_tilehost/Wire.h"

#include "Dispatch/Dispatch.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace corvane {

namespace {

int input = -1;

void* readCommands(void*) {
    const auto end = Wire::readCommands(
        [](std::uint8_t* into, std::size_t want) { return ::read(input, into, want); },
        [](const Wire::Received& header, std::span<const std::uint8_t> payload) {
            const auto command = Wire::command(header.command);
            if (!command) return;  // read with its payload, and dropped
            dispatch::main().async([c = *command, header, bytes = std::vector<std::uint8_t>(payload.begin(), payload.end())] {
                Extras::shared()->handle(c, header, bytes);
            });
        });
    // Nothing is torn down at exit: the launcher has gone or sent nonsense. A message already
    // going out is let finish, so the launcher never reads half a frame.
    Output::exitAfterCurrentMessage(static_cast<int>(end), std::chrono::seconds(2));
}

} // namespace

void startReaderThread(int fd) {
    input = fd;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // The reader only ever holds one header and its payload buffer (on the heap).
    pthread_attr_setstacksize(&attributes, 65536);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, readCommands, nullptr) != 0) _exit(0);
    pthread_setname_np(thread, "tilehost-reader");
    pthread_attr_destroy(&attributes);
}

} // namespace corvane
