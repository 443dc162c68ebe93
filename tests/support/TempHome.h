#pragma once
// Points $HOME at a fresh temporary folder for one test, so user defaults, preferences and
// Application Support files never touch the real home and parallel tests never meet.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Foundation/UserDefaults.h"

namespace corvane::test {

class TempHome final {
public:
    TempHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-home-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
        if (const char* old = std::getenv("HOME"))
            old_ = old;
        setenv("HOME", path_.c_str(), 1);
        ns::UserDefaults::resetForTesting();
    }
    ~TempHome()
    {
        setenv("HOME", old_.c_str(), 1);
        ns::UserDefaults::resetForTesting();
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string old_;
};

} // namespace corvane::test
