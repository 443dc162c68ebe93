/*
 * Packs a folder into a gzipped tar through libarchive, and builds a one-item RSS feed as a single
 * string. The two parts share no state: the size, digest and signature in the feed are whatever
 * the caller put in the offer, so the archive has to exist before they can be filled in.
 */
#include "UpdateOffer.h"

#include "Updater/Feed.h"

#include <archive.h>
#include <archive_entry.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace corvane::peer {

namespace {

// Goes through the text once, so the ampersand of an entity just written is not escaped again.
// Apostrophes pass unchanged, so an attribute holding the result must use double quotes, as feedOf
// does.
std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

bool archiveFolder(const fs::path& root, const fs::path& out)
{
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_gzip(a);
    // Fast over small: the archive lives only as long as the run.
    archive_write_set_filter_option(a, "gzip", "compression-level", "1");
    bool ok = archive_write_open_filename(a, out.c_str()) == ARCHIVE_OK;
    const auto add = [&](const fs::path& path) {
        struct stat st{};
        // lstat describes a symbolic link itself; stat would follow it and store the target's
        // contents instead.
        if (::lstat(path.c_str(), &st) != 0)
            return false;
        // With root "/tmp/x/Foo.app", the path "/tmp/x/Foo.app/Contents/a" is stored as
        // "Foo.app/Contents/a". The root must come without a trailing slash, or its filename is
        // empty.
        const std::string name = (root.filename() / path.lexically_relative(root)).lexically_normal().string();
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_mode(entry, st.st_mode);
        std::string bytes;
        if (S_ISREG(st.st_mode)) {
            std::ifstream in(path, std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            bytes = s.str();
        } else if (S_ISLNK(st.st_mode)) {
            archive_entry_set_symlink(entry, fs::read_symlink(path).c_str());
        }
        // The tar header carries the size and precedes the data, which is why the contents are
        // read first. Folders and links keep size 0.
        archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
        bool written = archive_write_header(a, entry) == ARCHIVE_OK;
        if (written && !bytes.empty())
            written = archive_write_data(a, bytes.data(), bytes.size()) == static_cast<la_ssize_t>(bytes.size());
        archive_entry_free(entry);
        return written;
    };
    // The iterator yields only what is inside the root, so the root's own entry is added first.
    ok = ok && add(root);
    for (auto it = fs::recursive_directory_iterator(root); ok && it != fs::recursive_directory_iterator(); ++it)
        ok = add(it->path());
    // Closing stands before the && so it runs even after a failure; it also writes what is still
    // buffered, so its result counts.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

std::string feedOf(const Offer& offer)
{
    return std::string("<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:cv=\"") + upd::Feed::namespaceURI +
           "\"><channel><title>" + escaped(offer.name) + "</title><item><title>" + escaped(offer.name) + " " +
           escaped(offer.shortVersion) + "</title><cv:version>" + escaped(offer.build) +
           "</cv:version><cv:shortVersionString>" + escaped(offer.shortVersion) +
           "</cv:shortVersionString><description cv:format=\"html\">" + escaped(offer.notesHTML) +
           "</description><enclosure url=\"" + escaped(offer.url) + "\" length=\"" + std::to_string(offer.length) +
           "\" type=\"application/gzip\" cv:sha256=\"" + escaped(offer.sha256) + "\" cv:edSignature=\"" +
           escaped(offer.signature) + "\"/></item></channel></rss>";
}

} // namespace corvane::peer
