// The settings window's first pictures, as `./dev run` shows them: the picture tool acting as
// the build tree's settings application, started against the launcher peer (the product's
// login item) in a scratch home, drawing each pane and then the update window as PNG. Each run
// is timed from the program's start to its window, to each pane's first drawing ("shown") and
// to each picture's file, read off the lines it prints. A picture is written later than its
// pane is shown: the first pane's waits for the values' animations to end, and every PNG is
// encoded by the tool besides. The same run with blurs off (CA_RENDER_EFFECTS=off: no blur
// filters, glass or backdrop blurs, shadows) alternates with it run by run, so both meet the
// same machine. Prints the medians per step, each shown step after a first one with the time
// the program took for it (from the tool's asking for it: selecting the pane, scrolling it,
// opening the update window) and with its time after the step shown before (which holds the
// tool's own work between: its wait for the animations' end, its drawing the picture), and
// `ratio: <whole run with effects / whole run without>`, the cost of glass and blur in one
// figure.

#include "../common/Clock.h"
#include "../common/Spread.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace corvane::bench;

namespace {

namespace fs = std::filesystem;

constexpr int runs = 7;

const std::string build = CORVANE_BINARY_DIR;
const std::string settings = build + "/Corvane.app/Contents/Helpers/Corvane Settings.app";
const std::string tool = build + "/bin/corvane_settings_pictures";
const std::string peer = build + "/Corvane.app/Contents/Library/LoginItems/Corvane.app/Contents/MacOS/Corvane";

// This process's environment with `extra`'s variables set in place of its own: a second HOME
// after the first would go unread, and the run would use the real home's preferences.
std::vector<std::string> environment(const std::vector<std::string>& extra)
{
    const auto name = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::none_of(extra.begin(), extra.end(), [&](const std::string& x) { return name(x) == name(*e); }))
            env.emplace_back(*e);
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int out)
{
    std::vector<char*> a, e;
    for (const auto& s : argv)
        a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const auto& s : env)
        e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int null = ::open("/dev/null", O_WRONLY);
    posix_spawn_file_actions_adddup2(&actions, out >= 0 ? out : null, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, null, STDERR_FILENO);
    pid_t pid = -1;
    if (posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(null);
    return pid;
}

// Seconds from the start to each line's step ("window", "settings-general shown",
// "settings-general.png", ...) and to the program's end ("end"); empty when the run failed.
std::map<std::string, double> runOnce(bool effects)
{
    std::map<std::string, double> steps;
    std::string pattern = (fs::temp_directory_path() / "corvane-bench-settings-XXXXXX").string();
    const std::string home = ::mkdtemp(pattern.data());
    const std::string log = home + "/peer.log";
    const auto env = environment({"HOME=" + home, std::string("CA_RENDER_EFFECTS=") + (effects ? "on" : "off")});
    const pid_t peerPid = spawn({peer, "--id", "gg.velk.corvane", "--log", log}, env, -1);
    // The peer is ready once it has written its first line.
    for (int i = 0; i < 500 && peerPid > 0; ++i) {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        if (text.str().find("ready") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int pipeFds[2];
    if (peerPid > 0 && ::pipe(pipeFds) == 0) {
        const double start = seconds();
        const pid_t pid = spawn({tool, settings, home + "/pictures"}, env, pipeFds[1]);
        ::close(pipeFds[1]);
        std::string pending;
        char buffer[4096];
        for (;;) {
            pollfd p{pipeFds[0], POLLIN, 0};
            if (::poll(&p, 1, 120000) <= 0)
                break;
            const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            const double at = seconds() - start;
            pending.append(buffer, std::size_t(n));
            for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
                const std::string line = pending.substr(0, nl);
                if (line.rfind("window:", 0) == 0)
                    steps.emplace("window", at);
                else if (line.rfind("shown: ", 0) == 0)
                    steps.emplace(line.substr(7) + " shown", at);
                else if (line.rfind("settled:", 0) == 0)
                    steps.emplace("settled", at);
                else if (line.rfind("asked: ", 0) == 0)
                    steps.emplace(line.substr(7) + " asked", at);
                else if (line.rfind("picture: ", 0) == 0)
                    steps.emplace(fs::path(line.substr(9)).filename().string(), at);
            }
        }
        ::close(pipeFds[0]);
        int status = 0;
        if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            steps.emplace("end", seconds() - start);
        else
            steps.clear();
    }
    if (peerPid > 0) {
        ::kill(peerPid, SIGTERM);
        ::waitpid(peerPid, nullptr, 0);
    }
    fs::remove_all(home);
    return steps;
}

} // namespace

int main(int argc, char** argv)
{
    for (const auto& f : {settings, tool, peer})
        if (!fs::exists(f)) {
            std::printf("missing %s: build the settings program, its picture tool and the launcher peer first\n", f.c_str());
            return 1;
        }
    // Distributed notifications need a session bus: the run gets one of its own.
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        std::vector<char*> a = {const_cast<char*>("dbus-run-session"), const_cast<char*>("--"), argv[0], nullptr};
        (void)argc;
        ::execvp("dbus-run-session", a.data());
        std::printf("no session bus and no dbus-run-session\n");
        return 1;
    }

    runOnce(true); // warms the file cache and the fonts for both sides
    std::map<std::string, std::vector<double>> with, without;
    // Per shown step after the first: the seconds from the tool's asking for it to its showing.
    std::map<std::string, std::vector<double>> taken;
    for (int r = 0; r < runs; ++r)
        for (const bool effects : {true, false}) {
            const auto steps = runOnce(effects);
            for (const auto& [step, at] : steps) {
                (effects ? with : without)[step].push_back(at);
                const auto asked = step.size() > 6 ? steps.find(step.substr(0, step.size() - 6) + " asked") : steps.end();
                if (effects && asked != steps.end() && step.compare(step.size() - 6, 6, " shown") == 0)
                    taken[step].push_back(at - asked->second);
            }
        }
    if (with["end"].empty() || without["end"].empty()) {
        std::printf("the picture tool did not finish its pictures\n");
        return 1;
    }
    std::printf("settings program, %d runs a side, seconds from its start (median):\n", runs);
    std::vector<std::pair<double, std::string>> order;
    for (const auto& [step, times] : with)
        order.emplace_back(median(times), step);
    std::sort(order.begin(), order.end());
    double lastShown = -1;
    for (const auto& [at, step] : order) {
        std::printf("  %-34s %.3f with effects, %.3f without", step.c_str(), at, median(without[step]));
        if (step.size() > 6 && step.compare(step.size() - 6, 6, " shown") == 0) {
            if (!taken[step].empty())
                std::printf("  (took %.3f, %.3f after the one before)", median(taken[step]), at - lastShown);
            lastShown = at;
        }
        std::printf("\n");
    }
    std::printf("ratio: %.2f (whole run with effects / without)\n", median(with["end"]) / median(without["end"]));
    return 0;
}
