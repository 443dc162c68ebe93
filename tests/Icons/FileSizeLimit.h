#pragma once
// While it lives, writes past `bytes` in any file fail with EFBIG (SIGXFSZ is ignored, so the
// process goes on), and no file can grow past it. The limit is the process's, so other threads
// meet it too.

#include <csignal>
#include <cstddef>
#include <sys/resource.h>

namespace corvane::test {

class FileSizeLimit final {
public:
    explicit FileSizeLimit(std::size_t bytes)
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &previous_);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        set_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::sigaction(SIGXFSZ, &previous_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return set_; }

private:
    struct sigaction previous_ {};
    rlimit old_ {};
    bool set_ = false;
};

} // namespace corvane::test
