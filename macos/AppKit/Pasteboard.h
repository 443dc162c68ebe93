#pragma once
// Pasteboards (NSPasteboard) by name, holding text by type, and the system services
// (NSPerformService) that are handed a pasteboard. Services are a registry here: a test (or a
// stand-in peer) registers the service a platform application would provide.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ns {

namespace pasteboardtype {
inline constexpr const char* string = "public.utf8-plain-text";
} // namespace pasteboardtype

class Pasteboard final {
public:
    // The general pasteboard, a named one (made on first use), or a new one of a unique name.
    static std::shared_ptr<Pasteboard> general();
    static std::shared_ptr<Pasteboard> withName(const std::string& name);
    static std::shared_ptr<Pasteboard> withUniqueName();

    const std::string& name() const { return name_; }
    // Empties the pasteboard; gives the new change count.
    long clearContents();
    long changeCount() const;
    // False for text that is not valid UTF-8: it has no string form to be put there.
    bool setString(std::string_view text, const std::string& type);
    std::optional<std::string> string(const std::string& type) const;
    // Gives the name up: a later withName makes a fresh, empty pasteboard.
    void releaseGlobally();

    explicit Pasteboard(std::string name);

private:
    std::string name_;
    mutable std::mutex mutex_;  // guards the two below
    std::map<std::string, std::string> items_;
    long changeCount_ = 0;
};

// The system services. A service answers whether it ran.
using Service = std::function<bool(Pasteboard&)>;
// Registers (or, with an empty function, removes) the service with that menu name.
void registerService(const std::string& name, Service service);
// NSPerformService: false when no such service exists or it did not run.
bool performService(const std::string& name, Pasteboard& pasteboard);
void resetServicesForTesting();

} // namespace ns
