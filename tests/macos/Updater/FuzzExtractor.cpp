// libFuzzer over the update extractor: any bytes, as an archive, are unpacked or refused,
// never crash it, and nothing lands outside the staging folder. What unpacks has no link
// that leads out of its bundle on disk.

#include "Updater/Extractor.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// root/outer/{update.archive, staging}: a write through an escaping link lands in outer or root.
struct Folders {
    fs::path root, outer, staging, archive;
    Folders()
    {
        std::string pattern = (fs::temp_directory_path() / "fuzz-extract-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        outer = root / "outer";
        staging = outer / "staging";
        archive = outer / "update.archive";
        fs::create_directories(outer);
    }
    ~Folders()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

bool onlyHolds(const fs::path& folder, std::initializer_list<fs::path> allowed)
{
    for (const auto& e : fs::directory_iterator(folder))
        if (std::find(allowed.begin(), allowed.end(), e.path()) == allowed.end())
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Folders f;
    std::error_code ec;
    fs::remove_all(f.staging, ec);
    fs::create_directory(f.staging);
    std::ofstream(f.archive, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    upd::Extractor::Limits limits;
    limits.maxBytes = 1 << 20;
    limits.maxEntries = 256;
    const auto error = upd::Extractor::extract(f.archive.string(), f.staging.string(), limits, [](double p) {
        if (!(p >= 0 && p <= 1.0001))
            std::abort();
    });
    if (!onlyHolds(f.root, {f.outer}) || !onlyHolds(f.outer, {f.staging, f.archive}))
        std::abort();
    if (!error) {
        const fs::path top = fs::weakly_canonical(f.staging);
        for (auto it = fs::recursive_directory_iterator(f.staging, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_symlink(ec))
                continue;
            const fs::path relative = it->path().lexically_relative(f.staging);
            const fs::path bundle = std::distance(relative.begin(), relative.end()) > 1 ? top / *relative.begin() : top;
            const std::string resolved = fs::weakly_canonical(it->path(), ec).string();
            if (!ec && resolved != bundle.string() && resolved.rfind(bundle.string() + "/", 0) != 0)
                std::abort();
        }
        (void)upd::Extractor::findBundle(f.staging.string(), "gg.velk.corvane", "100", "200");
    }
    return 0;
}
