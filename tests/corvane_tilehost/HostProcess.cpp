/*
 * Runs a program as a child with its standard input and output on pipes, and lets a test exchange
 * Wire messages with it under timeouts. The functions at the end build command headers, send adds
 * the payload length and writes the bytes, and read takes back one message at a time. The exit
 * status is collected once by wait and kept. Destruction closes both pipes first, then waits, and
 * kills the child only if it stays.
 */
#include "HostProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace corvane::hosttest {

namespace {
// Setting the wall clock does not move this time, so deadlines built on it hold.
double monotonic() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
int pollFor(int fd, short events, double timeout) {
    pollfd p{fd, events, 0};
    // The added millisecond keeps a short timeout from being cut to nothing: 0.0005 s waits 1 ms.
    // Zero or less looks once without waiting.
    const int ms = timeout <= 0 ? 0 : static_cast<int>(timeout * 1000) + 1;
    int r;
    do r = ::poll(&p, 1, ms); while (r < 0 && errno == EINTR);
    return r;
}
} // namespace

HostProcess::HostProcess(const std::string& program, std::vector<std::string> arguments,
                         std::vector<std::string> environment) {
    // A test that writes to a host that has gone must see a failed write, not die.
    ::signal(SIGPIPE, SIG_IGN);
    int input[2], output[2];
    // Close-on-exec keeps the parent's pipe ends out of the child, which would otherwise hold its
    // own input open and never see it end. The dup2 copies made below do not inherit the flag.
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers reach into the strings of args, so args must be complete before this loop and
    // outlive the spawn. The same holds for env and envp.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
        throw std::runtime_error("spawn " + program);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    // The child's ends are closed in this process by now. An open output[1] here would keep reads
    // from ever reaching end of file.
    in_ = input[1];
    out_ = output[0];
    // A pidfd polls readable once the process ends, which lets wait apply a timeout that waitpid
    // lacks.
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

HostProcess::~HostProcess() {
    // End of input tells the host to finish, and with the output closed it cannot stay blocked
    // writing to a full pipe while we wait.
    closeInput();
    closeOutput();
    if (!status_ && pid_ > 0) {
        if (!wait(5)) {
            ::kill(pid_, SIGKILL);
            int s;
            ::waitpid(pid_, &s, 0);
        }
    }
    if (pidfd_ >= 0) ::close(pidfd_);
}

// Loops because a pipe may take only part of the bytes. Size 0 succeeds without a write, as for a
// command with no payload.
bool HostProcess::writeBytes(const void* bytes, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    while (size > 0) {
        const ssize_t n = ::write(in_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool HostProcess::send(const Wire::Received& header, const std::vector<std::uint8_t>& payload) {
    Wire::Received h = header;
    // Overwrites whatever length the caller set, so a deliberately wrong length has to go through
    // writeBytes.
    h.payloadLength = static_cast<std::uint32_t>(payload.size());
    const auto bytes = Wire::encode(h);
    return writeBytes(bytes.data(), bytes.size()) && writeBytes(payload.data(), payload.size());
}

bool HostProcess::send(const Wire::Received& header, const std::string& payload) {
    return send(header, std::vector<std::uint8_t>(payload.begin(), payload.end()));
}

std::size_t HostProcess::readBytes(void* into, std::size_t want, double timeout) {
    const double deadline = monotonic() + timeout;
    std::size_t have = 0;
    while (out_ >= 0 && have < want) {
        // The deadline covers the whole request, not each piece. Once it has passed, bytes already
        // in the pipe are still taken.
        if (pollFor(out_, POLLIN, deadline - monotonic()) <= 0) break;
        const ssize_t n = ::read(out_, static_cast<std::uint8_t*>(into) + have, want - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
    }
    return have;
}

std::optional<Received> HostProcess::read(double timeout) {
    Wire::Header head{};
    if (out_ < 0 || !fill(head.data(), head.size(), timeout)) return std::nullopt;
    Received r{*Wire::decodeMessage(head), {}};
    // The header has to be decoded first, since it gives the payload's size. Each of the two fills
    // is handed the full timeout.
    r.payload.resize(r.header.payloadLength);
    if (!fill(r.payload.data(), r.payload.size(), timeout)) return std::nullopt;
    return r;
}

// Also true at end of file, because poll reports a hangup as an event.
bool HostProcess::readable(double timeout) { return out_ >= 0 && pollFor(out_, POLLIN, timeout) > 0; }

void HostProcess::closeInput() {
    if (in_ >= 0) ::close(in_);
    // Makes a second close harmless, which matters because the destructor closes again after a
    // test has done so.
    in_ = -1;
}

void HostProcess::closeOutput() {
    if (out_ >= 0) ::close(out_);
    out_ = -1;
}

std::optional<int> HostProcess::wait(double timeout) {
    if (status_) return status_;
    if (pidfd_ >= 0 && pollFor(pidfd_, POLLIN, timeout) <= 0) return std::nullopt;
    int s = 0;
    if (::waitpid(pid_, &s, 0) != pid_) return std::nullopt;
    // A signal death is folded into the same number the way shells do it: SIGKILL, 9, gives 137.
    status_ = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
    return status_;
}

// The four builders write command numbers out, so a renumbered Wire::Command would not carry over
// to them. They leave payloadLength to send.
Wire::Received configure(std::uint32_t generation, double scale, std::uint32_t flags, double reliefDelay,
                         double reliefCeiling, double largest) {
    Wire::Received h;
    h.command = 1;
    h.generation = generation;
    h.scale = scale;
    h.flags = flags;
    h.reliefDelay = reliefDelay;
    h.reliefCeiling = reliefCeiling;
    h.largest = largest;
    return h;
}

// The bundle path is not part of the header; it goes as the payload given to send.
Wire::Received load(std::uint32_t slot, std::uint32_t flags) {
    Wire::Received h;
    h.command = 6;
    h.slot = slot;
    h.flags = flags;
    return h;
}

Wire::Received unload(std::uint32_t slot) {
    Wire::Received h;
    h.command = 7;
    h.slot = slot;
    return h;
}

Wire::Received snapshot(std::uint32_t slot, std::uint32_t generation, double scale) {
    Wire::Received h;
    h.command = 8;
    h.slot = slot;
    h.generation = generation;
    h.scale = scale;
    return h;
}

} // namespace corvane::hosttest
