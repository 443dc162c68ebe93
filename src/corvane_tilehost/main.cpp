// corvane_tilehost: loads Dock-tile plug-ins into numbered slots and streams their pictures to
// the launcher over the pipes it was started with on standard input and output.

#include "corvane_tilehost/Confinement.h"
#include "corvane_tilehost/HostApp.h"
#include "corvane_tilehost/Mode.h"
#include "corvane_tilehost/Output.h"
#include "corvane_tilehost/ReaderThread.h"

#include "Dispatch/Dispatch.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <optional>

using namespace corvane;

namespace {

// Runs on the main thread before any command is read.
void startOnMain() {
    HostApp::prepare();
    HostApp::setDisplayName(Mode::displayName(Mode::extraPath()));
    HostApp::registerDefaults();
    Output::send(Wire::hello(HostApp::workspaceAnswersRefresh()));
}

struct Protocol {
    int input = -1, output = -1;
};

// Plug-ins are other people's code: a stray printf must not land in the frame stream, nor a
// read of standard input take a command. The pipes move to descriptors of their own (closed
// on exec); standard output then goes to standard error and standard input reads nothing.
std::optional<Protocol> moveProtocolOffStandardStreams() {
    Protocol p;
    p.input = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    p.output = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (p.input < 0 || p.output < 0) return std::nullopt;
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing < 0) return std::nullopt;
    const bool moved = ::dup2(nothing, STDIN_FILENO) == STDIN_FILENO &&
                       (::dup2(STDERR_FILENO, STDOUT_FILENO) == STDOUT_FILENO ||
                        ::dup2(nothing, STDOUT_FILENO) == STDOUT_FILENO);  // no standard error either
    ::close(nothing);
    if (!moved) return std::nullopt;
    return p;
}

} // namespace

int main(int argc, char** argv) {
    // A closed pipe then shows as a failed write, which ends the process with status 0.
    ::signal(SIGPIPE, SIG_IGN);
    const auto mode = Mode::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!mode) return 64;
    Mode::setExtraPath(*mode);
    const auto protocol = moveProtocolOffStandardStreams();
    if (!protocol) return 71;  // EX_OSERR: there is no stream to report on
    Output::setDescriptor(protocol->output);
    Output::raisePipeBuffer(protocol->output);
    if (Mode::isExtra() && !confineProcess()) {
        Output::sendFailed(0, "can't be confined");
        Output::flush();
        return 1;
    }
    startOnMain();
    startReaderThread(protocol->input);
    dispatch::mainLoop().run();
    return 0;
}
