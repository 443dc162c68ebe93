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
#include "UpdateOffer.h"

#include "Foundation/DataEncoding.h"
#include "Foundation/Value.h"
#include "Updater/Signature.h"
#include "Updater/Updater.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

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
    if (!corvane::peer::archiveFolder(next, archive))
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
    const std::string notes = "<h2>New</h2><ul><li>Folders open where you left them.</li></ul>"
                              "<h2>Fixed</h2><ul><li>The grid keeps its place after sleep.</li></ul>";
    const corvane::peer::Offer offer{name,          build, shortVersion, notes, server.url("/" + archiveName),
                                     body.size(), *digest, *signature};
    server.route("/feed.xml", {200, corvane::peer::feedOf(offer), FeedServer::Route::Mode::normal, ""});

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
