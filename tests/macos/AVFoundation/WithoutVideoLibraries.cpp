// Asks for a movie's first frame where the video libraries cannot be opened: nothing in this
// program links them, and with no descriptor left to open they cannot be loaded either. Prints
// the reason the generator gives; exits 0 when it gave none but a picture.

#include "AVFoundation/AVFoundation.h"

#include <sys/resource.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        return 2;
    files.rlim_cur = 0;
    if (::setrlimit(RLIMIT_NOFILE, &files) != 0)
        return 2;
    std::string error;
    auto generator = av::AssetImageGenerator::make(av::URLAsset::make(ns::URL::fileURL(argv[1])));
    const bool drawn = generator->copyCGImage(cm::Time::zero(), nullptr, &error) != nullptr;
    std::printf("%s\n", error.c_str());
    return drawn ? 0 : 1;
}
