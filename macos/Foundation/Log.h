#pragma once
// The system log: tagged lines ("[corvane-settings] ...") go to standard error, and to every
// LogSink alive at the time, so tests can read what was logged.

#include <string>
#include <string_view>
#include <vector>

namespace ns {

// Thread-safe; a line never interleaves with another on standard error.
void log(std::string line);

// Records every line logged while it exists (lines still reach standard error).
class LogSink final {
public:
    LogSink();
    ~LogSink();
    LogSink(const LogSink&) = delete;
    LogSink& operator=(const LogSink&) = delete;

    std::vector<std::string> lines() const;
    bool contains(std::string_view fragment) const;
    std::size_t count(std::string_view fragment) const;
    void clear();

    // Keep standard error quiet while recording (for tests that log on purpose).
    void setEchoesToStandardError(bool echoes);

private:
    friend void log(std::string line);
    std::vector<std::string> lines_;  // guarded by the log's one lock
    bool echoes_ = true;
};

} // namespace ns
