/*
 * Keeps a table of running applications, finds and launches application bundles, and holds
 * workspace settings such as desktop pictures and display options in memory. Applications enter
 * the table through a walk of /proc, a launch, or a direct call; for the first two a waiter thread
 * hears the process end and has the main queue remove the entry. Table observers are called on the
 * main queue, while an open's completion runs on a background one. mutex_ guards the shared state
 * and is released before notifications are posted or observers are called, so they can call back
 * into the workspace.
 */
#include "AppKit/Workspace.h"

#include "AppKit/Image.h"
#include "AppKit/Screen.h"
#include "AppKitClasses.h"
#include "Dispatch/Queue.h"
#include "Foundation/Value.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ns {

namespace fs = std::filesystem;

// The workspace holds only weak pointers to these; the caller's Observation keeps one alive.
struct Workspace::Observer {
    std::function<void(const Change&)> fn;
};

namespace {

constexpr const char* OSStatusErrorDomain = "NSOSStatusErrorDomain";
constexpr std::int64_t applicationNotFound = -10814;  // kLSApplicationNotFoundErr
constexpr std::int64_t noExecutable = -10827;         // kLSNoExecutableErr
constexpr std::int64_t launchFailed = -10810;         // kLSUnknownErr

// Gives nothing both when the file can't be read and when its top level is not a dictionary.
std::optional<Value::Dictionary> infoDictionary(const fs::path& bundle) {
    auto v = plist::readFile((bundle / "Contents" / "Info.plist").string());
    if (!v || !v->dictionaryValue()) return std::nullopt;
    return *v->dictionaryValue();
}

// The pointer leads into the dictionary, so it is valid only as long as that is.
const std::string* stringIn(const Value::Dictionary& d, const char* key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : it->second.stringValue();
}

// Property lists write flags in several ways, so a boolean, a string and a number are tried in
// turn. The string "YES" and the number 1 are true; "NO" and a missing key are false.
bool flagIn(const Value::Dictionary& d, const char* key) {
    auto it = d.find(key);
    if (it == d.end()) return false;
    if (auto b = it->second.boolValue()) return *b;
    if (auto s = it->second.stringValue()) return *s == "YES" || *s == "1" || *s == "true";
    return it->second.numberAsDouble().value_or(0) != 0;
}

// Starts from what the path alone tells and lets Info.plist override it. Without a readable plist
// the name still stands, but executableURL stays unset, which spawn reports as noExecutable.
RunningApplication::Info infoForBundle(const fs::path& bundle, pid_t pid) {
    RunningApplication::Info info;
    info.pid = pid;
    info.real = true;
    info.bundleURL = URL::fileURL(bundle.string(), true);
    std::string name = bundle.filename().string();
    // "Foo.app" becomes "Foo"; a name that is just ".app" is kept, as nothing would be left of it.
    if (name.size() > 4 && name.ends_with(".app")) name.resize(name.size() - 4);
    info.localizedName = name;
    if (auto d = infoDictionary(bundle)) {
        if (auto id = stringIn(*d, "CFBundleIdentifier")) info.bundleIdentifier = *id;
        // The display name goes before the bundle name, and the file name remains when neither is
        // given.
        if (auto n = stringIn(*d, "CFBundleDisplayName")) info.localizedName = *n;
        else if (auto n2 = stringIn(*d, "CFBundleName")) info.localizedName = *n2;
        // With both flags set, background-only wins.
        if (flagIn(*d, "LSBackgroundOnly")) info.activationPolicy = ActivationPolicy::prohibited;
        else if (flagIn(*d, "LSUIElement")) info.activationPolicy = ActivationPolicy::accessory;
        // The executable is a plain name inside Contents/MacOS: a name with a slash or dots
        // would start a program outside the bundle.
        if (auto exe = stringIn(*d, "CFBundleExecutable");
            exe && !exe->empty() && exe->find('/') == std::string::npos && *exe != "." && *exe != "..")
            info.executableURL = URL::fileURL((bundle / "Contents" / "MacOS" / *exe).string(), false);
    }
    return info;
}

// "/x/Foo.app/Contents/MacOS/foo" -> "/x/Foo.app"; empty when the path is not a bundle's executable.
std::string bundleOfExecutable(const std::string& exe) {
    const std::string marker = ".app/Contents/MacOS/";
    // The last match counts, so for a bundle nested in another's MacOS folder the inner one is
    // found.
    auto at = exe.rfind(marker);
    if (at == std::string::npos) return {};
    // A further slash means a program in a subfolder of MacOS, which does not count as the
    // bundle's own executable.
    if (exe.find('/', at + marker.size()) != std::string::npos) return {};
    // The 4 keeps ".app" and drops the rest of the marker.
    return exe.substr(0, at + 4);
}

// Empty when the process has gone or its link may not be read. readlink writes no terminating
// zero, so the string is built from the returned length.
std::string readExe(pid_t pid) {
    char buf[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<std::size_t>(n));
}

// A pidfd goes on naming the same process even if its number is reused later. The result is -1
// when the call fails.
int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// The text depends on the code, with a general sentence for codes other than the two named ones;
// under carries the system error behind it. The escapes are UTF-8 curly quotes and apostrophes.
Error openError(std::int64_t code, const std::string& name, std::shared_ptr<const Error> under = nullptr) {
    std::string text;
    if (code == applicationNotFound) text = "The application \xE2\x80\x9C" + name + "\xE2\x80\x9D could not be found.";
    else if (code == noExecutable) text = "The application \xE2\x80\x9C" + name + "\xE2\x80\x9D can\xE2\x80\x99t be opened because it has no executable.";
    else text = "The application \xE2\x80\x9C" + name + "\xE2\x80\x9D can\xE2\x80\x99t be opened.";
    return Error(OSStatusErrorDomain, code, text, std::move(under));
}

} // namespace

std::shared_ptr<Workspace> Workspace::shared() {
    // Never destroyed: queue threads may still ask it for icons while the process exits.
    static const auto& w = *new std::shared_ptr<Workspace>(std::make_shared<Workspace>());
    return w;
}

Workspace::Workspace() : objc::Object(appkitClass("NSWorkspace")), center_(NotificationCenter::make()) {}

// ---- The table

void Workspace::notifyChange(Change change) {
    // Strong pointers are gathered under the lock and called after it, so an observer may add or
    // drop observations.
    std::vector<std::shared_ptr<Observer>> live;
    {
        std::lock_guard lock(mutex_);
        // Dropping an Observation takes no call to the workspace; its dead entry is swept out at
        // the next change.
        std::erase_if(observers_, [](const std::weak_ptr<Observer>& w) { return w.expired(); });
        for (auto& w : observers_)
            if (auto o = w.lock()) live.push_back(o);
    }
    if (live.empty()) return;
    // The block holds the observers, so one whose Observation is dropped before the block runs
    // still hears this change.
    dispatch::main().async([live, change] {
        for (auto& o : live) o->fn(change);
    });
}

// The caller must keep the result: once it is released, the observer hears of no later changes.
Workspace::Observation Workspace::observeRunningApplications(std::function<void(const Change&)> observer) {
    auto o = std::make_shared<Observer>(Observer{std::move(observer)});
    std::lock_guard lock(mutex_);
    observers_.push_back(o);
    return o;
}

// Turning this off stops new processes from being found; entries already in the table stay.
void Workspace::setScansProcesses(bool on) {
    std::lock_guard lock(mutex_);
    scans_ = on;
}

// Adds this user's processes that run a bundle's executable. The lock is taken only for short
// looks at the table, not for the whole walk of /proc.
void Workspace::scan() {
    {
        std::lock_guard lock(mutex_);
        if (!scans_) return;
    }
    const uid_t me = ::getuid();
    std::vector<std::shared_ptr<RunningApplication>> found;
    DIR* proc = ::opendir("/proc");
    if (!proc) return;
    while (dirent* e = ::readdir(proc)) {
        char* end = nullptr;
        // Only all-digit names are processes: "1234" parses to its end, while "self" leaves a rest
        // and is skipped.
        const long pid = std::strtol(e->d_name, &end, 10);
        if (!end || *end || pid <= 0 || pid == ::getpid()) continue;
        {
            std::lock_guard lock(mutex_);
            if (std::any_of(apps_.begin(), apps_.end(), [&](auto& a) { return a->processIdentifier() == pid; })) continue;
        }
        struct stat st{};
        // Other users' processes are left out. A failed stat usually means the process ended after
        // its entry was read.
        if (::stat(("/proc/" + std::string(e->d_name)).c_str(), &st) != 0 || st.st_uid != me) continue;
        const std::string bundle = bundleOfExecutable(readExe(static_cast<pid_t>(pid)));
        if (bundle.empty()) continue;
        const int fd = openPidfd(static_cast<pid_t>(pid));
        // Without a pidfd, watch could not hear a process end that is not a child, so such a
        // process is not listed.
        if (fd < 0) continue;
        // Read again through the held pidfd's process: the pid could have been reused between.
        if (bundleOfExecutable(readExe(static_cast<pid_t>(pid))) != bundle) {
            ::close(fd);
            continue;
        }
        auto app = RunningApplication::make(infoForBundle(bundle, static_cast<pid_t>(pid)));
        app->adoptPidfd(fd);
        found.push_back(app);
    }
    ::closedir(proc);
    if (found.empty()) return;
    {
        std::lock_guard lock(mutex_);
        // Entered before watch starts, so that the removal a quick exit brings finds its entry.
        apps_.insert(apps_.end(), found.begin(), found.end());
    }
    for (const auto& app : found) watch(app, false);
    // Only table observers are told. These applications were running already, so no launch
    // notification is posted.
    notifyChange({Change::Kind::insertion, found});
}

// Each call scans first, so the answer includes applications started by others since the last one.
std::vector<std::shared_ptr<RunningApplication>> Workspace::runningApplications() {
    scan();
    std::vector<std::shared_ptr<RunningApplication>> gone, out;
    {
        std::lock_guard lock(mutex_);
        // A waiter removes its entry through the main queue, which may not have got to it yet, so
        // ended applications are sorted out here as well.
        for (auto& a : apps_) (a->isTerminated() ? gone : out).push_back(a);
        std::erase_if(apps_, [](auto& a) { return a->isTerminated(); });
    }
    if (!gone.empty()) {
        for (auto& a : gone) a->markTerminated();
        notifyChange({Change::Kind::removal, gone});
    }
    // As on the platform, this process is one of them.
    out.insert(out.begin(), RunningApplication::current());
    return out;
}

std::shared_ptr<RunningApplication> Workspace::frontmostApplication() {
    // Kept by the workspace, so any thread may ask without reading the application's state.
    std::lock_guard lock(mutex_);
    // The pointer is weak, and an application that has ended counts as none even before its entry
    // is removed.
    auto f = frontmost_.lock();
    return f && !f->isTerminated() ? f : nullptr;
}

// Scans as runningApplications does, and can return this process too, since the list includes it.
std::shared_ptr<RunningApplication> Workspace::applicationWithPid(pid_t pid) {
    for (auto& a : runningApplications())
        if (a->processIdentifier() == pid) return a;
    return nullptr;
}

// Starts no waiter: the entry stays until removeRunningApplication takes it out or
// runningApplications finds it terminated.
std::shared_ptr<RunningApplication> Workspace::addRunningApplication(RunningApplication::Info info) {
    auto app = RunningApplication::make(std::move(info));
    {
        std::lock_guard lock(mutex_);
        apps_.push_back(app);
        if (app->isActive()) frontmost_ = app;
    }
    center_->post(workspacenotification::didLaunchApplication, app);
    notifyChange({Change::Kind::insertion, {app}});
    return app;
}

void Workspace::removeRunningApplication(pid_t pid) {
    std::shared_ptr<RunningApplication> app;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(apps_.begin(), apps_.end(), [&](auto& a) { return a->processIdentifier() == pid; });
        // The entry may already be gone, dropped by runningApplications or a reset, so an unknown
        // pid is no error.
        if (it == apps_.end()) return;
        app = *it;
        apps_.erase(it);
    }
    app->markTerminated();
    center_->post(workspacenotification::didTerminateApplication, app);
    notifyChange({Change::Kind::removal, {app}});
}

// A null application deactivates all those in the table and posts nothing.
void Workspace::setFrontmostApplication(const std::shared_ptr<RunningApplication>& app) {
    std::vector<std::shared_ptr<RunningApplication>> all;
    {
        std::lock_guard lock(mutex_);
        frontmost_ = app;
        all = apps_;
    }
    for (auto& a : all) a->setActive(a == app);
    if (app) {
        // The loop reaches only applications in the table; this covers one that is not there, such
        // as this process.
        app->setActive(true);
        center_->post(workspacenotification::didActivateApplication, app);
    }
}

void Workspace::resignFrontmostApplication(const std::shared_ptr<RunningApplication>& app) {
    std::lock_guard lock(mutex_);
    // Clears only its own claim: if A resigns after B has come to the front, B stays frontmost.
    if (frontmost_.lock() == app) frontmost_.reset();
}

// ---- Opening

void Workspace::setOpenOutcome(const std::string& bundlePath, std::optional<Error> error) {
    std::lock_guard lock(mutex_);
    // While an error is set for a path, openApplication reports it and launches nothing. The path
    // is compared exactly as given, without standardizing.
    if (error) outcomes_[bundlePath] = std::move(error);
    else outcomes_.erase(bundlePath);
}

std::vector<OpenConfiguration> Workspace::openConfigurations() const {
    std::lock_guard lock(mutex_);
    return configurations_;
}

// A child is waited for, which also reaps it. Only a parent can do that, so for other processes
// the thread polls a pidfd, which becomes readable when the process ends.
void Workspace::watch(const std::shared_ptr<RunningApplication>& app, bool child) {
    // One waiter per process, so its end is heard whether or not anyone reads the table.
    const int fd = app->pidfd();
    const pid_t pid = app->processIdentifier();
    std::weak_ptr<RunningApplication> weak = app;
    std::weak_ptr<Workspace> self = std::static_pointer_cast<Workspace>(shared_from_this());
    // The thread has its own duplicate, so it does not depend on how long the application keeps
    // its descriptor open. Close-on-exec keeps the duplicate out of launched programs.
    const int waitFd = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    // A child can still be waited for by pid, so only other processes need the descriptor.
    if (!child && waitFd < 0) return;
    // The thread may block for as long as the process runs, so it holds the application and the
    // workspace weakly.
    std::thread([waitFd, pid, child, weak, self] {
        siginfo_t info{};
        if (!child) {
            pollfd p{waitFd, POLLIN, 0};
            // The timeout of -1 waits without limit, and a signal that interrupts the wait just
            // starts it again.
            while (::poll(&p, 1, -1) < 0 && errno == EINTR) {}
            ::close(waitFd);
        } else if (waitFd >= 0) {
            while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(waitFd), &info, WEXITED) != 0 && errno == EINTR) {}
            ::close(waitFd);
        } else {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        }
        // Marked right here, so isTerminated need not wait for the main queue; the table and the
        // notifications follow there.
        if (auto a = weak.lock()) a->markTerminated();
        dispatch::main().async([self, pid] {
            if (auto w = self.lock()) w->removeRunningApplication(pid);
        });
    }).detach();
}

// On failure it sets error and returns null; on success error is left as it was.
std::shared_ptr<RunningApplication> Workspace::spawn(const URL& url, const OpenConfiguration& config, std::optional<Error>& error) {
    const fs::path bundle = url.path();
    std::string name = bundle.filename().string();
    if (name.ends_with(".app")) name.resize(name.size() - 4);
    std::error_code ec;
    // The error_code form does not throw, so a path that can't be examined counts as not found.
    if (!fs::is_directory(bundle, ec)) {
        error = openError(applicationNotFound, name);
        return nullptr;
    }
    // The pid is 0 until the launch has succeeded.
    auto info = infoForBundle(bundle, 0);
    if (!info.executableURL) {
        error = openError(noExecutable, name);
        return nullptr;
    }
    const std::string exe = info.executableURL->path();
    if (::access(exe.c_str(), X_OK) != 0) {
        error = openError(noExecutable, name, std::make_shared<const Error>(Error::posix(errno)));
        return nullptr;
    }
    // By convention the first argument is the program's own path; the configured ones follow.
    std::vector<std::string> args{exe};
    args.insert(args.end(), config.arguments.begin(), config.arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change from here until the launch.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        const auto key = entry.substr(0, entry.find('='));
        // An inherited variable that the configuration also sets is dropped: with PATH in both,
        // the child gets only the configured value.
        if (!config.environment.count(key)) envStrings.push_back(std::move(entry));
    }
    for (auto& [k, v] : config.environment) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    // Taken once the list is complete, because adding a string could move the others and leave
    // these pointers dangling.
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The launched program reads end of file on standard input and does not compete for this
    // process's terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // A program that took SIGTERM over has it blocked in every thread; what it starts must not
    // inherit that, or it could never be asked to quit.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // The empty mask takes effect only with this flag; without it the child would inherit the
    // caller's.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    const int rc = ::posix_spawn(&pid, exe.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so rc is used here and not errno.
    if (rc != 0) {
        error = openError(launchFailed, name, std::make_shared<const Error>(Error::posix(rc)));
        return nullptr;
    }
    info.pid = pid;
    info.active = config.activates;
    info.hidden = config.hides;
    auto app = RunningApplication::make(std::move(info));
    // Nothing has reaped the child yet, so the pid still names it. If no pidfd can be opened,
    // watch falls back to waiting by pid.
    app->adoptPidfd(openPidfd(pid));
    {
        std::lock_guard lock(mutex_);
        apps_.push_back(app);
    }
    watch(app, true);
    // Workspace notifications arrive on the main thread, as on the platform.
    std::weak_ptr<Workspace> self = std::static_pointer_cast<Workspace>(shared_from_this());
    const bool activates = config.activates;
    dispatch::main().async([self, app, activates] {
        auto w = self.lock();
        if (!w) return;
        w->center_->post(workspacenotification::didLaunchApplication, app);
        // The application may have ended before this block runs, and then it is not brought to the
        // front.
        if (activates && !app->isTerminated()) w->setFrontmostApplication(app);
    });
    notifyChange({Change::Kind::insertion, {app}});
    if (activates) app->setActive(true);
    return app;
}

// The configuration is recorded even when the open fails. The work runs on a background queue
// because it scans /proc and reads bundles from disk, and completion is called there too.
void Workspace::openApplication(const URL& url, const OpenConfiguration& configuration, OpenCompletion completion) {
    std::optional<Error> injected;
    {
        std::lock_guard lock(mutex_);
        configurations_.push_back(configuration);
        auto it = outcomes_.find(url.path());
        if (it != outcomes_.end()) injected = it->second;
    }
    std::weak_ptr<Workspace> self = std::static_pointer_cast<Workspace>(shared_from_this());
    dispatch::global(dispatch::QoS::userInitiated).async([self, url, configuration, completion, injected] {
        auto w = self.lock();
        if (!w) return;
        std::shared_ptr<RunningApplication> app;
        std::optional<Error> error = injected;
        if (!error) {
            if (!configuration.createsNewApplicationInstance) {
                // Both sides are standardized, so "/x/./Foo.app" matches a running "/x/Foo.app".
                const std::string wanted = URL::fileURL(url.path(), true).standardized().path();
                for (auto& a : w->runningApplications())
                    if (a->bundleURL() && a->bundleURL()->standardized().path() == wanted) {
                        app = a;
                        // An application that already runs is only brought forward, and only if
                        // asked; the configuration's arguments and environment do not reach it.
                        if (configuration.activates)
                            dispatch::main().async([w, a] { w->setFrontmostApplication(a); });
                        break;
                    }
            }
            // Reached when nothing matching runs or a new instance was asked for.
            if (!app) app = w->spawn(url, configuration, error);
        }
        // Gets either an application or an error, not both.
        if (completion) completion(app, error);
    });
}

// ---- Registry and URLs

void Workspace::setURLForApplication(std::string bundleIdentifier, std::optional<URL> url) {
    std::lock_guard lock(mutex_);
    // A registered URL takes precedence over the search on disk; passing no URL removes it.
    if (url) registry_[std::move(bundleIdentifier)] = std::move(url);
    else registry_.erase(bundleIdentifier);
}

void Workspace::setApplicationsRoot(std::string root) {
    std::lock_guard lock(mutex_);
    root_ = std::move(root);
}

std::vector<std::string> Workspace::applicationsFolders() const {
    std::string root;
    {
        std::lock_guard lock(mutex_);
        root = root_;
    }
    const char* home = std::getenv("HOME");
    const fs::path r = root.empty() ? fs::path("/") : fs::path(root);
    std::vector<std::string> out{(r / "Applications").string()};
    // relative_path drops the leading slash, as joining an absolute path would discard the root.
    // Root "/tmp/r" with home "/home/u" gives "/tmp/r/home/u/Applications".
    if (home && *home) out.push_back((r / fs::path(home).relative_path() / "Applications").string());
    return out;
}

// Registered URLs come first, then the folders in order, the shared one before the user's. Only
// direct entries are looked at, and the first with the identifier wins.
std::optional<URL> Workspace::urlForApplication(std::string_view bundleIdentifier) {
    {
        std::lock_guard lock(mutex_);
        auto it = registry_.find(bundleIdentifier);
        if (it != registry_.end()) return it->second;
    }
    for (const auto& folder : applicationsFolders()) {
        std::error_code ec;
        // A folder that is missing or can't be read sets ec, which ends this loop and moves on to
        // the next folder.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().extension() != ".app") continue;
            auto d = infoDictionary(it->path());
            if (!d) continue;
            if (auto id = stringIn(*d, "CFBundleIdentifier"); id && *id == bundleIdentifier)
                return URL::fileURL(it->path().string(), true);
        }
    }
    return std::nullopt;
}

// Only records the URL and gives the preset answer; nothing is launched.
bool Workspace::open(const URL& url) {
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
    return openSucceeds_;
}

std::vector<URL> Workspace::openedURLs() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

void Workspace::setOpenURLsSucceed(bool on) {
    std::lock_guard lock(mutex_);
    openSucceeds_ = on;
}

// A bundle without a plist, an icon entry or a loadable image gets the generic document icon, as
// does a path that is not an .app.
std::shared_ptr<Image> Workspace::icon(const std::string& path) {
    const fs::path p = path;
    if (p.extension() == ".app") {
        if (auto d = infoDictionary(p)) {
            if (auto file = stringIn(*d, "CFBundleIconFile")) {
                fs::path icon = p / "Contents" / "Resources" / *file;
                // The plist may leave the extension out: "AppIcon" becomes "AppIcon.icns", while a
                // name with an extension is used as it is.
                if (icon.extension().empty()) icon += ".icns";
                if (auto image = Image::contentsOfFile(icon.string())) return image;
            }
        }
    }
    return Image::genericDocumentIcon();
}

// ---- Desktop pictures

std::optional<URL> Workspace::desktopImageURL(const Screen& screen) const {
    std::lock_guard lock(mutex_);
    auto it = desktop_.find(screen.displayID());
    if (it == desktop_.end()) return std::nullopt;
    return it->second.first;
}

DesktopImageOptions Workspace::desktopImageOptions(const Screen& screen) const {
    std::lock_guard lock(mutex_);
    auto it = desktop_.find(screen.displayID());
    return it == desktop_.end() ? DesktopImageOptions{} : it->second.second;
}

bool Workspace::setDesktopImageURL(const URL& url, const Screen& screen, DesktopImageOptions options) {
    std::lock_guard lock(mutex_);
    // Kept by display ID, so another Screen object for the same display finds it. A second call
    // replaces both the URL and the options.
    desktop_[screen.displayID()] = {url, std::move(options)};
    return true;
}

// ---- Accessibility display options

void Workspace::setFlag(bool& flag, bool on) {
    {
        std::lock_guard lock(mutex_);
        // Setting a flag to the value it has posts nothing.
        if (flag == on) return;
        flag = on;
    }
    // Posted after the lock is released, because an observer will likely read the flags, and those
    // getters take the same mutex.
    center_->post(workspacenotification::accessibilityDisplayOptionsDidChange, shared_from_this());
}

bool Workspace::accessibilityDisplayShouldIncreaseContrast() const { std::lock_guard l(mutex_); return increaseContrast_; }
bool Workspace::accessibilityDisplayShouldReduceMotion() const { std::lock_guard l(mutex_); return reduceMotion_; }
bool Workspace::accessibilityDisplayShouldReduceTransparency() const { std::lock_guard l(mutex_); return reduceTransparency_; }
bool Workspace::accessibilityDisplayShouldDifferentiateWithoutColor() const { std::lock_guard l(mutex_); return differentiateWithoutColor_; }
bool Workspace::accessibilityDisplayShouldInvertColors() const { std::lock_guard l(mutex_); return invertColors_; }
void Workspace::setAccessibilityDisplayShouldIncreaseContrast(bool on) { setFlag(increaseContrast_, on); }
void Workspace::setAccessibilityDisplayShouldReduceMotion(bool on) { setFlag(reduceMotion_, on); }
void Workspace::setAccessibilityDisplayShouldReduceTransparency(bool on) { setFlag(reduceTransparency_, on); }
void Workspace::setAccessibilityDisplayShouldDifferentiateWithoutColor(bool on) { setFlag(differentiateWithoutColor_, on); }
void Workspace::setAccessibilityDisplayShouldInvertColors(bool on) { setFlag(invertColors_, on); }

void Workspace::iconAppearanceConfigurationDidChange() {
    std::lock_guard lock(mutex_);
    ++iconAppearanceChanges_;
}

int Workspace::iconAppearanceConfigurationChanges() const {
    std::lock_guard lock(mutex_);
    return iconAppearanceChanges_;
}

// Waiter threads already running are not stopped; when their processes end, the removal finds no
// entry and does nothing.
void Workspace::resetForTesting() {
    bool optionsChange = false;
    {
        std::lock_guard lock(mutex_);
        // Must be read before the flags are cleared below, to know whether there is a change to
        // announce.
        optionsChange = increaseContrast_ || reduceMotion_ || reduceTransparency_ || differentiateWithoutColor_ || invertColors_;
        apps_.clear();
        frontmost_.reset();
        scans_ = true;
        // Observations still held by callers go silent from here on. Subscribers of center_ are
        // kept, so they can hear the notification at the end.
        observers_.clear();
        configurations_.clear();
        outcomes_.clear();
        registry_.clear();
        root_ = "/";
        opened_.clear();
        openSucceeds_ = true;
        desktop_.clear();
        increaseContrast_ = reduceMotion_ = reduceTransparency_ = differentiateWithoutColor_ = invertColors_ = false;
        iconAppearanceChanges_ = 0;
    }
    // Whoever keeps the display options hears them go back, so no test inherits the last one's.
    if (optionsChange) center_->post(workspacenotification::accessibilityDisplayOptionsDidChange, shared_from_this());
}

} // namespace ns
