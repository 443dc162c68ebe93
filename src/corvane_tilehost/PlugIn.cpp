#include "corvane_tilehost/PlugIn.h"

#include "Foundation/Bundle.h"
#include "Foundation/Error.h"
#include "ObjC/ObjC.h"

#include <sys/stat.h>

namespace corvane {

namespace {

// The platform reports a bundle whose code will not load as a Cocoa error; the loader here
// gives dlopen's text, which maps onto the same codes:
//   executable missing (no CFBundleExecutable, or no such file)  -> 4    file does not exist
//   not a shared object ("invalid ELF header", "file too short",
//     "only ET_DYN and ET_EXEC can be loaded")                    -> 3584 executable not loadable
//   built for another machine ("wrong ELF class", "ELF file's
//     ... machine", "ELF file OS ABI invalid")                    -> 3585 architecture mismatch
//   a library or symbol it needs is missing ("undefined symbol",
//     "cannot open shared object file" for a dependency)          -> 3588 link error
//   anything else                                                  -> 3587 load error
constexpr std::int64_t fileNoSuchFile = 4;
constexpr std::int64_t executableNotLoadable = 3584;
constexpr std::int64_t executableArchitectureMismatch = 3585;
constexpr std::int64_t executableLoadError = 3587;
constexpr std::int64_t executableLinkError = 3588;

std::int64_t codeFor(const std::string& reason) {
    auto has = [&](const char* text) { return reason.find(text) != std::string::npos; };
    if (has("invalid ELF header") || has("file too short") || has("only ET_DYN") || has("not an ELF")) {
        return executableNotLoadable;
    }
    if (has("wrong ELF class") || has("machine") || has("OS ABI")) return executableArchitectureMismatch;
    if (has("undefined symbol") || has("cannot open shared object file") || has("version `")) return executableLinkError;
    return executableLoadError;
}

std::string loadFailure(std::int64_t code) { return "load " + std::string(ns::CocoaErrorDomain) + " " + std::to_string(code); }

bool isFile(const std::string& path) {
    struct stat s{};
    return ::stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

} // namespace

std::variant<std::shared_ptr<objc::Object>, std::string> loadPlugIn(const std::string& path) {
    const auto bundle = ns::Bundle::make(ns::URL::fileURL(path, true));
    if (!bundle) return std::string("no bundle");
    if (!bundle->isLoaded()) {
        const auto executable = bundle->executableURL();
        if (!executable || !isFile(executable->path())) return loadFailure(fileNoSuchFile);
        if (!bundle->load()) return loadFailure(codeFor(bundle->loadError()));
    }
    const auto name = bundle->principalClassName();
    const auto cls = name ? objc::lookUpClass(*name) : nullptr;
    if (!cls || !cls->isSubclassOf("NSObject")) return std::string("no principal class");
    auto instance = cls->make();
    if (!instance) return std::string("no principal class");
    return instance;
}

} // namespace corvane
