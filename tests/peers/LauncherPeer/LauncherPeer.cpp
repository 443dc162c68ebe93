// The launcher's end of the settings link, for tests (see README.md).

#include "Dispatch/Dispatch.h"
#include "Foundation/DistributedNotificationCenter.h"
#include "SettingsLink/SettingsChange.h"
#include "SettingsLink/OpeningPage.h"
#include "SettingsLink/SettingsLink.h"
#include "SettingsLink/SettingsValues.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>

using namespace corvane;

namespace {

struct Options {
    std::string id = "gg.velk.corvane";
    std::string log;
    std::string answer = "now";  // now, late, never, malformed
    // Handed to asyncAfter, and used only when the answer is "late". Text that is not a number
    // becomes 0.
    double late = 1;
    bool ignoreTerm = false;
    std::string demo;  // a folder of demo application bundles: answer with a demo home's first page
};

// Unknown arguments are skipped. An option that takes a value consumes the next argument whatever
// it looks like: "--log --demo x" logs to a file called "--demo" and ignores "x". As the last
// argument, it gets an empty string.
Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (arg == "--id") o.id = next();
        else if (arg == "--log") o.log = next();
        else if (arg == "--answer") o.answer = next();
        else if (arg == "--late") o.late = std::atof(next().c_str());
        else if (arg == "--ignore-term") o.ignoreTerm = true;
        else if (arg == "--demo") o.demo = next();
    }
    return o;
}

// Filled once in main before any observer is added, then only read.
Options options;
// The settings as this peer currently holds them. Accepted changes and page commands alter them,
// and each regular answer posts them whole. The handlers that touch them are all registered on the
// main queue, so there is no lock.
SettingsValues values;

// A demo home of two pages. The first: a dozen apps, an empty place where one was moved away,
// and a folder of two more; the second: the apps installed since, one of them new. Bundles are
// looked for in `folder` under their names.
OpeningPage demoPage(const std::string& folder, long number)
{
    const auto app = [&folder](const char* name, bool isNew = false) {
        return std::optional<OpeningPage::Slot>(OpeningPage::App{folder + "/" + name + ".app", name, isNew});
    };
    OpeningPage page;
    page.page = number;
    page.count = 2;
    // Pages count from 0, so 1 is the second page. Any other number would get the first page's
    // slots, which is why main lets only 0 and 1 through.
    if (number == 1) {
        for (const char* name : {"Reminders", "Stocks", "Translate", "Chess"})
            page.slots.push_back(app(name));
        page.slots.push_back(app("Voice Memos", true));
        return page;
    }
    for (const char* name : {"Mail", "Calendar", "Notes", "Photos", "Music", "Maps", "Weather", "Books", "Clock",
                             "Preview", "Contacts"})
        page.slots.push_back(app(name));
    // The gap is a slot of its own and keeps its position: eleven apps fill indexes 0 to 10, the
    // gap is 11, Podcasts 12 and the folder 13.
    page.slots.emplace_back(std::nullopt);
    page.slots.push_back(app("Podcasts", true));
    page.slots.push_back(std::optional<OpeningPage::Slot>(
        OpeningPage::Folder{"demo-utilities", "Utilities", {folder + "/Calculator.app", folder + "/Terminal.app"}}));
    return page;
}

void note(const std::string& line)
{
    if (options.log.empty())
        return;
    // Opened and closed for each line, so a test polling the log sees the line as soon as it is
    // noted. If the file cannot be opened, the line is dropped.
    if (FILE* f = std::fopen(options.log.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// Each accepted change's user information, as received, in "<log>.set.<n>.plist", so tests
// read back exactly what was sent.
void keep(const ns::Value::Dictionary& userInfo)
{
    // Counts from 1 for the life of the process, and advances only when there is a log path to
    // name the files after.
    static int received = 0;
    if (!options.log.empty())
        ns::plist::writeFile(ns::Value(userInfo), options.log + ".set." + std::to_string(++received) + ".plist",
                             ns::plist::Format::xml);
}

void apply(const SettingsChange& change)
{
    std::visit(
        [](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            // The chain has no final else, so a kind of change not listed here still compiles and
            // leaves the values as they were. A new kind needs its own branch.
            if constexpr (std::is_same_v<C, SettingsChange::Toggle>)
                values.set(c.key, c.on);
            else if constexpr (std::is_same_v<C, SettingsChange::DockIcon>)
                values.dockIcon = c.icon;
            else if constexpr (std::is_same_v<C, SettingsChange::ClosesAfter>)
                values.closesAfter = c.seconds;
            else if constexpr (std::is_same_v<C, SettingsChange::Shortcut>) {
                values.shortcutKeyCode = c.keyCode;
                values.shortcutModifiers = c.modifiers;
            } else if constexpr (std::is_same_v<C, SettingsChange::HotCorner>)
                values.hotCorner = c.corner;
            else if constexpr (std::is_same_v<C, SettingsChange::OpenOn>)
                values.openOn = c.on;
            else if constexpr (std::is_same_v<C, SettingsChange::WelcomeCompleted>)
                values.welcomeCompleted = true;
        },
        change.payload);
}

void postValues()
{
    const SettingsLink::Names names(options.id);
    auto& center = ns::DistributedNotificationCenter::defaultCenter();
    // Silence affects only the answer: requests and changes are still logged, and changes are
    // still kept and applied.
    if (options.answer == "never")
        return;
    if (options.answer == "malformed") {
        // Sent in place of the held values, which stay intact. The closing delay, for one, goes
        // out as the word "soon".
        center->post(names.values, std::nullopt,
                     ns::Value::Dictionary{{"dockIcon", ns::Value(5)}, {"closesAfter", ns::Value("soon")},
                                           {"showsDock", ns::Value("yes")}},
                     true);
        return;
    }
    // As the launcher does: every post of the link asks for immediate delivery.
    center->post(names.values, std::nullopt, values.dictionary(), true);
}

void answer()
{
    // The values are read when the delay ends, not when it starts, so a change accepted in between
    // is already in the late answer. Each request schedules its own post.
    if (options.answer == "late")
        dispatch::main().asyncAfter(options.late, [] { postValues(); });
    else
        postValues();
}

} // namespace

int main(int argc, char** argv)
{
    // Comes first because the notification names and every handler depend on the options.
    options = parse(argc, argv);
    if (!options.demo.empty())
        values.openingPage = demoPage(options.demo, 0);
    // With SIGTERM ignored, a test can see how its side copes with a peer that ends only on
    // SIGKILL.
    if (options.ignoreTerm)
        std::signal(SIGTERM, SIG_IGN);
    const SettingsLink::Names names(options.id);
    auto& center = ns::DistributedNotificationCenter::defaultCenter();
    center->addObserver(names.request, std::nullopt, dispatch::main(), [](const ns::DistributedNotification&) {
        note("request");
        answer();
    });
    center->addObserver(names.set, std::nullopt, dispatch::main(), [](const ns::DistributedNotification& n) {
        // No user information and a dictionary that fromDictionary turns down end the same way:
        // logged as refused, with nothing kept, applied or answered. A change therefore implies
        // that userInfo is present, which the dereference below relies on.
        const auto change = n.userInfo ? SettingsChange::fromDictionary(*n.userInfo) : std::nullopt;
        if (!change) {
            note("set refused");
            return;
        }
        note("set " + std::string(change->name()));
        keep(*n.userInfo);
        // Applied before answering, so the values posted back already include this change.
        apply(*change);
        answer();
    });
    // The tests' control channel: "show:<pane>", "lift", or (with --demo) "page:<n>", after
    // which the launcher opens on that page of the demo home and posts its values again.
    center->addObserver(options.id + ".peer.command", std::nullopt, dispatch::main(),
                        [names](const ns::DistributedNotification& n) {
                            // A notification without an object becomes an empty command, which
                            // matches no branch but is still logged.
                            const std::string command = n.object.value_or("");
                            auto& c = ns::DistributedNotificationCenter::defaultCenter();
                            // rfind with position 0 matches only at the start, and substr(5) drops
                            // the prefix: "show:general" posts "general".
                            if (command.rfind("show:", 0) == 0)
                                c->post(names.show, command.substr(5), std::nullopt, true);
                            else if (command == "lift")
                                c->post(names.lift, std::nullopt, std::nullopt, true);
                            else if (command.rfind("page:", 0) == 0 && !options.demo.empty()) {
                                // Text that is not a number reads as 0 and so selects the first
                                // page; "page:2" is out of range and changes nothing.
                                const long number = std::atol(command.c_str() + 5);
                                if (number >= 0 && number < 2) {
                                    values.openingPage = demoPage(options.demo, number);
                                    // Posts directly and not through answer(), so the "late" delay
                                    // does not apply here, while "never" and "malformed" still do.
                                    postValues();
                                }
                            }
                            // Written once the command has been handled, including those that
                            // matched nothing, so a test can wait for this line before checking
                            // the effect.
                            note("command " + command);
                        });
    // Noted only after all three observers are registered, so a test that waits for this line can
    // post without losing its notification.
    note("ready");
    dispatch::mainLoop().run();
    return 0;
}
