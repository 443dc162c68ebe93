/*
 * Hands each log line to the registered sinks and then, unless one of them asked for quiet, to
 * standard error. Sinks join a process-wide list when constructed and leave it when destroyed. One
 * mutex guards that list together with the sinks' lines and echo flags.
 */
#include "Log.h"

#include <algorithm>
#include <mutex>
#include <unistd.h>

namespace ns {

namespace {

// One lock for the sinks and their lines; logging is rare enough that it never contends.
std::mutex& logLock()
{
    static std::mutex m;
    return m;
}

std::vector<LogSink*>& sinks()
{
    static std::vector<LogSink*> s;
    return s;
}

} // namespace

void log(std::string line)
{
    // Held through the write as well, so threads' lines reach standard error in the order the
    // sinks recorded them.
    std::lock_guard lock(logLock());
    bool echo = true;
    for (LogSink* sink : sinks()) {
        sink->lines_.push_back(line);
        // One quiet sink silences the echo, but the loop goes on because later sinks must still
        // record the line.
        echo = echo && sink->echoes_;
    }
    if (!echo)
        return;
    line += '\n';
    // One write per line keeps lines whole when several processes share the stream.
    const char* p = line.data();
    std::size_t n = line.size();
    while (n > 0) {
        const ssize_t w = ::write(STDERR_FILENO, p, n);
        if (w <= 0)
            break;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

LogSink::LogSink()
{
    std::lock_guard lock(logLock());
    sinks().push_back(this);
}

LogSink::~LogSink()
{
    std::lock_guard lock(logLock());
    auto& s = sinks();
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
}

std::vector<std::string> LogSink::lines() const
{
    std::lock_guard lock(logLock());
    return lines_;
}

// Takes no lock here: count() does, and std::mutex cannot be locked twice by one thread.
bool LogSink::contains(std::string_view fragment) const { return count(fragment) > 0; }

std::size_t LogSink::count(std::string_view fragment) const
{
    std::lock_guard lock(logLock());
    return static_cast<std::size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) {
        return l.find(fragment) != std::string::npos;
    }));
}

void LogSink::clear()
{
    std::lock_guard lock(logLock());
    lines_.clear();
}

void LogSink::setEchoesToStandardError(bool echoes)
{
    std::lock_guard lock(logLock());
    echoes_ = echoes;
}

} // namespace ns
