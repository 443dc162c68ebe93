#pragma once
// Points $HOME at a fresh temporary folder for one test, so user defaults, preferences and
// Application Support files never touch the real home and parallel tests never meet.

#include <cstdlib>
#include <string>

#include "Foundation/UserDefaults.h"
#include "support/TempDir.h"

namespace corvane::test {

class TempHome final {
public:
    TempHome()
    {
        if (const char* old = std::getenv("HOME"))
            old_ = old;
        setenv("HOME", folder_.path().c_str(), 1);
        ns::UserDefaults::resetForTesting();
    }
    ~TempHome()
    {
        setenv("HOME", old_.c_str(), 1);
        ns::UserDefaults::resetForTesting();
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& path() const { return folder_.path(); }

private:
    TempDir folder_;
    std::string old_;
};

} // namespace corvane::test
