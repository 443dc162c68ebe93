// corvane_tilehost: loads Dock-tile plug-ins into numbered slots and streams their pictures to
// the launcher over standard input and output.

#include "corvane_tilehost/Confinement.h"
#include "corvane_tilehost/HostApp.h"
#include "corvane_tilehost/Mode.h"
#include "corvane_tilehost/Output.h"
#include "corvane_tilehost/ReaderThread.h"

#include "Dispatch/Dispatch.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

using namespace corvane;

namespace {

// Runs on the main thread before any command is read.
void startOnMain() {
    HostApp::prepare();
    HostApp::setDisplayName(Mode::displayName(Mode::extraPath()));
    HostApp::registerDefaults();
    Output::send(Wire::hello(HostApp::workspaceAnswersRefresh()));
}

void closeOnExec(int fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

} // namespace

int main(int argc, char** argv) {
    // A closed pipe then shows as a failed write, which ends the process with status 0.
    ::signal(SIGPIPE, SIG_IGN);
    const auto mode = Mode::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!mode) return 64;
    Mode::setExtraPath(*mode);
    closeOnExec(STDIN_FILENO);
    closeOnExec(STDOUT_FILENO);
    Output::raisePipeBuffer(STDOUT_FILENO);
    if (Mode::isExtra() && !confineProcess()) {
        Output::sendFailed(0, "can't be confined");
        return 1;
    }
    startOnMain();
    startReaderThread();
    dispatch::mainLoop().run();
    return 0;
}
