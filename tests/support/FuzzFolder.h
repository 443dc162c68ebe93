#pragma once
// A scratch folder for a fuzzer's whole run, on memory where there is one, removed when the run
// ends: fuzzers that read through real files write each input there.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace test {

class FuzzFolder final {
public:
    // `name` tells the run's folders apart in /dev/shm or /tmp.
    explicit FuzzFolder(const std::string& name)
        : path_((::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/fuzz-") + name + "-XXXXXX")
    {
        if (!::mkdtemp(path_.data()))
            std::abort();
    }
    ~FuzzFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    FuzzFolder(const FuzzFolder&) = delete;
    FuzzFolder& operator=(const FuzzFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace test
