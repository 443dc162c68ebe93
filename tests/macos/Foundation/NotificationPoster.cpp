// Usage: FoundationNotificationPoster <name> <object|--no-object> <--user-info|--empty-user-info|--no-user-info> [--queued]
// Posts one distributed notification (for immediate delivery unless --queued) and exits 0, or 2
// without a session bus.
//        FoundationNotificationPoster --print-main-bundle
// Prints the main bundle's identifier and path (the bundle tests copy this program into one).
//        FoundationNotificationPoster --write-default <domain> <key> <integer>
// Stores one integer in a defaults domain under $HOME and exits 0 (1 when it cannot).
//        FoundationNotificationPoster --write-defaults <domain> <prefix> <count>
// Once standard input ends (the test's starting signal), stores <prefix>0 .. <prefix><count-1>,
// each holding its number, one set each; exits 0 when every set said it was kept, else 1.
//        FoundationNotificationPoster --read-on-a-thread-and-exit
// Reads a property list on the main thread and then on a thread of its own, and exits while
// that thread still runs: 0 when both read back, else 1.

#include "Foundation/Bundle.h"
#include "Foundation/DistributedNotificationCenter.h"
#include "Foundation/Value.h"
#include "Foundation/UserDefaults.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "NotificationPayload.h"

#include <future>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "--print-main-bundle") {
        auto main = ns::Bundle::main();
        std::printf("%s\n%s\n", main->bundleIdentifier().value_or("(none)").c_str(), main->bundleURL().path().c_str());
        return 0;
    }
    if (argc == 5 && std::string(argv[1]) == "--write-default") {
        auto suite = ns::UserDefaults::suite(std::string(argv[2]));
        return suite && suite->set(argv[3], ns::Value(std::int64_t(std::stoll(argv[4])))) ? 0 : 1;
    }
    if (argc == 5 && std::string(argv[1]) == "--write-defaults") {
        char byte;
        while (::read(STDIN_FILENO, &byte, 1) > 0) {
        }
        auto suite = ns::UserDefaults::suite(std::string(argv[2]));
        bool kept = suite != nullptr;
        for (std::int64_t i = 0, count = std::stoll(argv[4]); suite && i < count; ++i)
            kept = suite->set(argv[3] + std::to_string(i), ns::Value(i)) && kept;
        return kept ? 0 : 1;
    }
    if (argc == 2 && std::string(argv[1]) == "--read-on-a-thread-and-exit") {
        // The main thread reads first, as a program does at launch: libxml2 keeps state of its
        // own only for the threads after the first.
        const std::string xml = "<plist version=\"1.0\"><string>x</string></plist>";
        static const ns::Data bytes(xml.begin(), xml.end());
        if (!ns::plist::read(bytes))
            return 1;
        static std::promise<bool> threadRead;
        std::thread([] {
            threadRead.set_value(ns::plist::read(bytes).has_value());
            for (;;)
                ::pause();
        }).detach();
        std::exit(threadRead.get_future().get() ? 0 : 1);
    }
    const bool queued = argc == 5 && std::string(argv[4]) == "--queued";
    if (argc != 4 && !queued)
        return 64;
    auto& center = ns::DistributedNotificationCenter::defaultCenter();
    if (!center->isConnected())
        return 2;
    const std::string object = argv[2], info = argv[3];
    std::optional<ns::Value::Dictionary> userInfo;
    if (info == "--user-info")
        userInfo = corvane::test::notificationPayload();
    else if (info == "--empty-user-info")
        userInfo = ns::Value::Dictionary{};
    center->post(argv[1], object == "--no-object" ? std::nullopt : std::optional<std::string>(object), userInfo, !queued);
    return 0;
}
