// corvane_feed_peer: the update feed for `./dev run`'s update cycle, never shipped. Given an
// installed product it makes the next build from a copy (every bundle in it one build up,
// the short version one step up), archives it as a gzipped tar, signs the archive with a key
// pair it makes, and serves the feed and the archive over HTTPS on loopback with a test
// authority whose PEM it writes as <work folder>/ca.pem. Then it writes the feed's address and
// the public key into the installed product's Info.plist, prints "ready <feed address>" and
// serves until it is terminated.
//
//   corvane_feed_peer <installed product bundle> <work folder>

#include "FeedServer.h"

#include "Foundation/DataEncoding.h"
#include "Foundation/Value.h"
#include "Updater/Feed.h"
#include "Updater/Signature.h"
#include "Updater/Updater.h"

#include <archive.h>
#include <archive_entry.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;
using corvane::peer::FeedServer;

namespace {

// The archive is sent in this many pieces, one every `paceMillis`, so the download takes about
// two seconds and its progress can be seen.
constexpr std::size_t pieces = 40;
constexpr int paceMillis = 50;

int fail(const std::string& why)
{
    std::fprintf(stderr, "corvane_feed_peer: %s\n", why.c_str());
    return 1;
}

std::optional<ns::Value::Dictionary> readInfo(const fs::path& bundle)
{
    const auto value = ns::plist::readFile((bundle / "Contents/Info.plist").string());
    const auto* info = value ? value->dictionaryValue() : nullptr;
    return info ? std::optional(*info) : std::nullopt;
}

std::string text(const ns::Value::Dictionary& info, const char* key)
{
    const auto it = info.find(key);
    const std::string* value = it != info.end() ? it->second.stringValue() : nullptr;
    return value ? *value : std::string();
}

// "1.0" -> "1.1": the last number one up.
std::string nextShortVersion(const std::string& version)
{
    const auto dot = version.find_last_of('.');
    const std::string head = dot == std::string::npos ? std::string() : version.substr(0, dot + 1);
    const std::string last = dot == std::string::npos ? version : version.substr(dot + 1);
    if (last.empty() || last.find_first_not_of("0123456789") != std::string::npos)
        return version + ".1";
    return head + std::to_string(std::stoll(last) + 1);
}

// Every bundle in `root` (the root too) that carries `oldBuild` moves to the new build and
// short version.
bool stampBuild(const fs::path& root, const std::string& oldBuild, const std::string& build, const std::string& shortVersion)
{
    std::vector<fs::path> infos{root / "Contents/Info.plist"};
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.path().filename() == "Info.plist" && e.path().parent_path().filename() == "Contents" &&
            e.path() != infos.front())
            infos.push_back(e.path());
    for (const auto& path : infos) {
        const auto value = ns::plist::readFile(path.string());
        const auto* found = value ? value->dictionaryValue() : nullptr;
        if (!found || text(*found, "CFBundleVersion") != oldBuild)
            continue;
        auto info = *found;
        info["CFBundleVersion"] = ns::Value(build);
        info["CFBundleShortVersionString"] = ns::Value(shortVersion);
        if (!ns::plist::writeFile(ns::Value(info), path.string(), ns::plist::Format::xml))
            return false;
    }
    return true;
}

// The folder `root` as a gzipped tar at `out` whose entries sit under its own name.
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
        if (::lstat(path.c_str(), &st) != 0)
            return false;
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
        archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
        bool written = archive_write_header(a, entry) == ARCHIVE_OK;
        if (written && !bytes.empty())
            written = archive_write_data(a, bytes.data(), bytes.size()) == static_cast<la_ssize_t>(bytes.size());
        archive_entry_free(entry);
        return written;
    };
    ok = ok && add(root);
    for (auto it = fs::recursive_directory_iterator(root); ok && it != fs::recursive_directory_iterator(); ++it)
        ok = add(it->path());
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

std::string feed(const FeedServer& server, const std::string& path, const std::string& name, const std::string& build,
                 const std::string& shortVersion, std::uint64_t length, const std::string& digest, const std::string& signature)
{
    return std::string("<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:cv=\"") + upd::Feed::namespaceURI +
           "\"><channel><title>" + name + "</title><item><title>" + name + " " + shortVersion + "</title>" +
           "<cv:version>" + build + "</cv:version><cv:shortVersionString>" + shortVersion + "</cv:shortVersionString>" +
           "<description cv:format=\"html\">&lt;h2&gt;New&lt;/h2&gt;&lt;ul&gt;&lt;li&gt;Folders open where you left "
           "them.&lt;/li&gt;&lt;/ul&gt;&lt;h2&gt;Fixed&lt;/h2&gt;&lt;ul&gt;&lt;li&gt;The grid keeps its place after "
           "sleep.&lt;/li&gt;&lt;/ul&gt;</description>" +
           "<enclosure url=\"" + server.url(path) + "\" length=\"" + std::to_string(length) +
           "\" type=\"application/gzip\" cv:sha256=\"" + digest + "\" cv:edSignature=\"" + signature +
           "\"/></item></channel></rss>";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return fail("usage: corvane_feed_peer <installed product bundle> <work folder>");
    // Blocked before the server's threads start, so only the wait below hears them.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    const fs::path installed = fs::absolute(argv[1]).lexically_normal();
    const fs::path work = fs::absolute(argv[2]);
    const auto info = readInfo(installed);
    if (!info)
        return fail("no readable Info.plist in " + installed.string());
    const std::string oldBuild = text(*info, "CFBundleVersion");
    if (oldBuild.empty() || oldBuild.find_first_not_of("0123456789") != std::string::npos)
        return fail("the installed product's build is not a number: \"" + oldBuild + "\"");
    const std::string build = std::to_string(std::stoll(oldBuild) + 1);
    const std::string shortVersion = nextShortVersion(text(*info, "CFBundleShortVersionString"));
    const std::string name = text(*info, "CFBundleName").empty() ? "Corvane" : text(*info, "CFBundleName");

    // The next build: a copy of the installed one, one build up.
    std::error_code ec;
    fs::create_directories(work / "next", ec);
    const fs::path next = work / "next" / installed.filename();
    fs::remove_all(next, ec);
    fs::copy(installed, next, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec)
        return fail("cannot copy " + installed.string() + ": " + ec.message());
    if (!stampBuild(next, oldBuild, build, shortVersion))
        return fail("cannot write the next build's Info.plist");
    const std::string archiveName = name + "-" + shortVersion + ".tgz";
    const fs::path archive = work / archiveName;
    if (!archiveFolder(next, archive))
        return fail("cannot archive " + next.string());
    fs::remove_all(next, ec);

    const auto keys = upd::Signature::makeKeyPair();
    const auto digest = upd::Signature::sha256File(archive.string());
    const auto signature = keys && digest ? upd::Signature::sign(*digest, keys->privateKey) : std::nullopt;
    if (!signature)
        return fail("cannot sign the archive");

    FeedServer server(FeedServer::Transport::tls, work.string());
    if (!server.running())
        return fail("cannot listen on loopback");
    std::ifstream in(archive, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string body = bytes.str();
    const std::size_t pace = body.size() / pieces + 1;
    server.route("/" + archiveName, {200, body, FeedServer::Route::Mode::trickle, "", pace, paceMillis});
    server.route("/feed.xml", {200, feed(server, "/" + archiveName, name, build, shortVersion, body.size(), *digest, *signature),
                               FeedServer::Route::Mode::normal, ""});

    // The installed product now knows where to look and whom to trust.
    auto withFeed = *info;
    withFeed[upd::feedURLKey] = ns::Value(server.url("/feed.xml"));
    withFeed[upd::publicKeyKey] = ns::Value(ns::base64Encode(keys->publicKey));
    if (!ns::plist::writeFile(ns::Value(withFeed), (installed / "Contents/Info.plist").string(), ns::plist::Format::xml))
        return fail("cannot write the installed product's Info.plist");

    std::printf("ready %s (build %s, %s, %zu bytes)\n", server.url("/feed.xml").c_str(), build.c_str(), shortVersion.c_str(),
                body.size());
    std::fflush(stdout);
    int heard = 0;
    sigwait(&stops, &heard);
    server.stop();
    return 0;
}
