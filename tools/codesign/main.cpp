// corvane_codesign: signs bundles and single files with our code-signature scheme, and checks
// them, so tests and fixtures can make signed and tampered plug-ins.
//
//   corvane_codesign sign PATH...     sign each bundle folder or file with a fresh key
//   corvane_codesign verify PATH...   print "valid" or what is broken; status 1 when any is not

#include "Private/Security/CodeSignature.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s sign|verify PATH...\n", argv[0]);
        return 64;
    }
    const std::string action = argv[1];
    if (action != "sign" && action != "verify") {
        std::fprintf(stderr, "unknown action: %s\n", argv[1]);
        return 64;
    }
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        if (action == "sign") {
            if (auto error = sec::CodeSignature::sign(argv[i])) {
                std::fprintf(stderr, "%s: %s\n", argv[i], error->c_str());
                status = 1;
            }
        } else {
            const auto result = sec::CodeSignature::verify(argv[i]);
            const bool valid = result.verdict == sec::CodeSignature::Verdict::valid;
            std::printf("%s: %s\n", argv[i], valid ? "valid" : result.detail.c_str());
            if (!valid) status = 1;
        }
    }
    return status;
}
