// Asks for a movie's first frame where the video libraries cannot be opened: nothing in this
// program links them, and once no file can be opened they cannot be loaded either. Prints the
// reason the generator gives; exits 0 when it gave none but a picture.
//
// Opening is refused by a system-call filter rather than by using up the descriptors: the
// sanitizers check memory through a pipe of their own, which must still be made.

#include "AVFoundation/AVFoundation.h"

#include <seccomp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (!filter)
        return 2;
    for (const int call : {SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(openat2), SCMP_SYS(creat)})
        if (seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOENT), call, 0) != 0)
            return 2;
    if (seccomp_load(filter) != 0)
        return 2;
    seccomp_release(filter);

    std::string error;
    auto generator = av::AssetImageGenerator::make(av::URLAsset::make(ns::URL::fileURL(argv[1])));
    const bool drawn = generator->copyCGImage(cm::Time::zero(), nullptr, &error) != nullptr;
    std::printf("%s\n", error.c_str());
    std::fflush(stdout);
    // Nothing at exit may need a file now (a leak check reads the process's memory map).
    _exit(drawn ? 0 : 1);
}
