#include "corvane_tilehost/PlugIn.h"

#include "Foundation/Bundle.h"
#include "Foundation/Error.h"
#include "Foundation/RegularFile.h"
#include "ObjC/ObjC.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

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
// A 64-bit ELF whose header or loadable segments reach past the end of the file (a cut-short
// copy) is refused before dlopen, also as 3584: dlopen would map the missing pages all the same
// and the loader's first touch of them would kill the host with SIGBUS.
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

bool readAt(int fd, void* into, std::size_t size, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, static_cast<char*>(into) + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool isFile(const std::string& path) {
    struct stat s{};
    return ::stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

} // namespace

bool elfFitsInFile(const std::string& path) {
    // Opened without waiting: a FIFO put where the program was after it was looked at must not
    // hold the host.
    const auto file = ns::RegularFile::open(path, SIZE_MAX);
    // A failed open is left to dlopen to explain; what is no regular file is refused here.
    if (!file) return file.error().code != EISDIR && file.error().code != EINVAL;
    const int fd = file->fileDescriptor();
    const auto size = static_cast<std::uint64_t>(file->size());
    unsigned char ident[EI_NIDENT];
    if (size < EI_NIDENT || !readAt(fd, ident, sizeof ident, 0)) return false;
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0) return false;
    // Other classes and byte orders are refused by dlopen from the header alone.
    if (ident[EI_CLASS] != ELFCLASS64 || ident[EI_DATA] != ELFDATA2LSB) return true;
    Elf64_Ehdr header;
    if (size < sizeof header || !readAt(fd, &header, sizeof header, 0)) return false;
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == PN_XNUM) return false;
    const std::uint64_t table = std::uint64_t{header.e_phnum} * sizeof(Elf64_Phdr);
    if (header.e_phoff > size || table > size - header.e_phoff) return false;
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    if (table && !readAt(fd, segments.data(), table, header.e_phoff)) return false;
    for (const auto& s : segments)
        if (s.p_type == PT_LOAD && (s.p_offset > size || s.p_filesz > size - s.p_offset)) return false;
    return true;
}

std::variant<std::shared_ptr<objc::Object>, std::string> loadPlugIn(const std::string& path) {
    const auto bundle = ns::Bundle::make(ns::URL::fileURL(path, true));
    if (!bundle) return std::string("no bundle");
    if (!bundle->isLoaded()) {
        const auto executable = bundle->executableURL();
        if (!executable || !isFile(executable->path())) return loadFailure(fileNoSuchFile);
        if (!elfFitsInFile(executable->path())) return loadFailure(executableNotLoadable);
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
