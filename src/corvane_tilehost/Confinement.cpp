#include "corvane_tilehost/Confinement.h"

#include "Foundation/Log.h"
#include "Private/Resolver/Resolver.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>

namespace corvane {

namespace {

// Later rules win over earlier ones. The folders the system asks the user about stay out
// (the user's own folders, other applications' containers, cloud storage, other volumes and
// the stores of applications that keep the user's data), though their names and dates stay
// readable; writing into applications is refused outright so the system never tells the user
// this program tried (a plug-in setting its application's custom icon would); the privacy
// system and the services that ask the user of their own accord are out of reach; no network,
// whose prompts would carry the product's name; and nothing is opened, because a tile only draws.
constexpr const char* profile = R"SB((version 1)
(allow default)
(deny file-read* file-write* (subpath "/Volumes"))
(allow file-read* file-write* (subpath (param "HOME")))
(deny file-read* file-write*
  (subpath (string-append (param "HOME") "/Desktop"))
  (subpath (string-append (param "HOME") "/Documents"))
  (subpath (string-append (param "HOME") "/Downloads"))
  (subpath (string-append (param "HOME") "/.Trash"))
  (subpath (string-append (param "HOME") "/Library/Mobile Documents"))
  (subpath (string-append (param "HOME") "/Library/CloudStorage"))
  (subpath (string-append (param "HOME") "/Library/Containers"))
  (subpath (string-append (param "HOME") "/Library/Group Containers"))
  (subpath (string-append (param "HOME") "/Library/Daemon Containers"))
  (subpath (string-append (param "HOME") "/Library/Calendars"))
  (subpath (string-append (param "HOME") "/Library/Reminders"))
  (subpath (string-append (param "HOME") "/Library/Mail"))
  (subpath (string-append (param "HOME") "/Library/Messages"))
  (subpath (string-append (param "HOME") "/Library/Safari"))
  (subpath (string-append (param "HOME") "/Library/Application Support/AddressBook"))
  (regex #"\.photoslibrary(/|$)"))
(allow file-read-metadata)
(deny file-write* (subpath "/Applications") (regex #"\.app(/|$)"))
(deny mach-lookup
  (global-name "com.apple.tccd")
  (global-name "com.apple.tccd.system")
  (global-name "com.apple.containermanagerd")
  (global-name "com.apple.replayd")
  (global-name-regex #"^com\.apple\.locationd"))
(deny network* (remote ip) (local ip))
(deny lsopen)
)SB";

} // namespace

const char* confinementProfile()
{
    return profile;
}

namespace {

using SandboxInit = int (*)(const char* profile, std::uint64_t flags, const char* const parameters[], char** error);
using SetUserInteraction = std::int32_t (*)(unsigned char allowed);
using StaticCodeCreate = std::int32_t (*)(const char* path, std::uint32_t flags, void** code);
using StaticCodeCheck = std::int32_t (*)(void* code, std::uint32_t flags, const void* requirement);
using CodeRelease = void (*)(void* code);

constexpr const char* securityPath = "/System/Library/Frameworks/Security.framework/Security";

} // namespace

bool confineProcess() {
    const auto init = reinterpret_cast<SandboxInit>(priv::symbol("sandbox_init_with_parameters"));
    if (!init) return false;
    const passwd* user = ::getpwuid(::getuid());
    if (!user || !user->pw_dir) return false;
    char home[PATH_MAX];
    if (!::realpath(user->pw_dir, home)) return false;
    const char* const parameters[] = {"HOME", home, nullptr};
    char* error = nullptr;
    const int result = init(profile, 0, parameters, &error);
    if (error) {
        ns::log(std::string("[corvane] live icons: not confined: ") + error);
        std::free(error);
    }
    if (result != 0) return false;
    auto security = priv::open(securityPath);
    const auto setInteraction = reinterpret_cast<SetUserInteraction>(security.symbol("SecKeychainSetUserInteractionAllowed"));
    if (!setInteraction || setInteraction(0) != 0) return false;
    return true;
}

bool checkSignatures(const std::string& extraPath, const std::string& plugInPath) {
    auto security = priv::open(securityPath);
    const auto create = reinterpret_cast<StaticCodeCreate>(security.symbol("SecStaticCodeCreateWithPath"));
    const auto check = reinterpret_cast<StaticCodeCheck>(security.symbol("SecStaticCodeCheckValidity"));
    const auto release = reinterpret_cast<CodeRelease>(security.symbol("CFRelease"));
    if (!create || !check) return false;
    for (const std::string* path : {&extraPath, &plugInPath}) {
        void* code = nullptr;
        if (create(path->c_str(), 0, &code) != 0 || !code) return false;
        // Strict validation: every nested piece of code is checked too.
        const bool valid = check(code, 0x20000000, nullptr) == 0;
        if (release) release(code);
        if (!valid) return false;
    }
    return true;
}

} // namespace corvane
