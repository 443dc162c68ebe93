#pragma once
// The real tile host as a child process over real pipes, for tests and the benchmark: write
// command headers, read messages with a generous real timeout (poll, never sleep; a minute, for
// slow sanitizer builds on loaded machines), and collect the exit status.

#include "corvane_tilehost/Wire.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace corvane::hosttest {

struct Received {
    Wire::Message header;
    std::vector<std::uint8_t> payload;
    std::string text() const { return std::string(payload.begin(), payload.end()); }
};

class HostProcess final {
public:
    // Starts the program with these arguments and extra environment entries ("NAME=value").
    explicit HostProcess(const std::string& program, std::vector<std::string> arguments = {},
                         std::vector<std::string> environment = {});
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // Raw bytes to the host's standard input; false when the pipe is closed.
    bool writeBytes(const void* bytes, std::size_t size);
    bool send(const Wire::Received& header, const std::vector<std::uint8_t>& payload = {});
    bool send(const Wire::Received& header, const std::string& payload);

    // The next message, or nothing when the stream ends or `timeout` seconds of real time pass.
    std::optional<Received> read(double timeout = 60);
    // Up to `want` raw bytes of the stream; fewer when it ends or `timeout` seconds pass.
    std::size_t readBytes(void* into, std::size_t want, double timeout = 60);
    // Whether a message (or the end) is waiting within `timeout` seconds.
    bool readable(double timeout);

    void closeInput();
    void closeOutput();
    // The exit status (or 128 + signal), or nothing after `timeout` seconds.
    std::optional<int> wait(double timeout = 60);

    pid_t pid() const { return pid_; }
    int outputDescriptor() const { return out_; }
    int inputDescriptor() const { return in_; }

private:
    bool fill(std::uint8_t* into, std::size_t want, double timeout) { return readBytes(into, want, timeout) == want; }

    pid_t pid_ = -1;
    int in_ = -1;   // our end of its standard input
    int out_ = -1;  // our end of its standard output
    int pidfd_ = -1;
    std::optional<int> status_;
};

// Command builders with the fields a launcher would send.
Wire::Received configure(std::uint32_t generation, double scale, std::uint32_t flags = 0, double reliefDelay = 2,
                         double reliefCeiling = 30, double largest = 2);
Wire::Received load(std::uint32_t slot, std::uint32_t flags = 0);
Wire::Received unload(std::uint32_t slot);
Wire::Received snapshot(std::uint32_t slot, std::uint32_t generation, double scale);

} // namespace corvane::hosttest
