#pragma once
// The process's copy of one preferences domain, shared by every UserDefaults and
// cf::Preferences call that names it. The file under $HOME/Library/Preferences is read on
// first use, and again on any access that finds it changed (another modification time, size
// or inode) or on synchronise: another process's writes are seen at once, as the platform's
// preferences daemon keeps every reader current. Our own writes change the copy and go to the
// file at once, merged key by key under a lock that writers in every process take, so none
// loses another's keys. While a key is observed the file is watched, and another process's
// write is heard on the main queue without anyone reading.

#include "DomainFileWatch.h"
#include "Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ns::detail {

class DefaultsStore final : public std::enable_shared_from_this<DefaultsStore> {
public:
    using KeyObserver = std::function<void(const std::optional<Value>&)>;
    struct Observation {
        std::string key;
        KeyObserver callback;
        bool removed = false;  // guarded by the store's lock
    };

    // `byHost` keeps the current host's values apart (Preferences/ByHost/<domain>.plist).
    // Null for a domain name that cannot name a file.
    static std::shared_ptr<DefaultsStore> forDomain(const std::string& domain, bool byHost = false);
    static bool isValidDomainName(std::string_view domain);

    const std::string& domain() const { return domain_; }
    std::string path() const;

    std::optional<Value> value(std::string_view key);
    Value::Dictionary values();
    // A null or absent value removes the key. False when the file could not be written, or is
    // there but could not be read (it is then kept as it is), or its lock could not be taken.
    bool set(const std::string& key, std::optional<Value> value);
    // Re-reads the file; observers hear keys whose value changed. False, with the copy kept, when
    // the file is there but cannot be read.
    bool synchronize();
    // Writes the file as another process would (our copy is not touched): the next access
    // finds the file changed and reads it.
    bool writeBehindOurBack(const std::string& key, std::optional<Value> value);

    // An observer hears our own sets on the setting thread, and another process's write on the
    // thread whose access finds it first: a read, a synchronise, or the watch on the main queue.
    // The domain is read when observing starts, so a change is told against what was there.
    std::shared_ptr<Observation> observe(std::string key, KeyObserver callback);
    // The last observation's removal stops the watch.
    void removeObservation(const std::shared_ptr<Observation>& observation);

    DefaultsStore(std::string domain, bool byHost) : domain_(std::move(domain)), byHost_(byHost) {}

private:
    // What identifies one version of the file; all zero when there is none.
    struct FileStamp {
        std::uint64_t inode = 0, size = 0;
        std::int64_t modifiedNanoseconds = 0, changedNanoseconds = 0;
        bool exists = false;
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };
    using Changes = std::vector<std::pair<std::string, std::optional<Value>>>;
    FileStamp stamp() const;
    void loadLocked();
    // Reads the file again when it changed since we last read it; the keys that moved.
    Changes refreshLocked();
    // Reads the file whatever its stamp; absent, with the copy kept, when it cannot be read.
    std::optional<Changes> rereadLocked();
    // Replaces the copy with `fresh`; the keys that moved.
    Changes adoptLocked(Value::Dictionary fresh);
    // The watch saw the file replaced, written or removed.
    void fileChanged();
    // The file's dictionary: empty when there is no file, absent when it cannot be read.
    std::optional<Value::Dictionary> readFile() const;
    bool writeKeyToFile(const std::string& key, const std::optional<Value>& value) const;
    void notify(const std::vector<std::pair<std::string, std::optional<Value>>>& changes);

    const std::string domain_;
    const bool byHost_;
    std::mutex lock_;
    bool loaded_ = false;           // guarded by lock_
    FileStamp readStamp_;           // guarded by lock_: the file as we last read or wrote it
    Value::Dictionary values_;      // guarded by lock_
    std::vector<std::shared_ptr<Observation>> observations_;  // guarded by lock_
    std::unique_ptr<DomainFileWatch> watch_;  // guarded by lock_: there while anything observes
};

// The process-wide registration domain (lowest in every search list).
std::optional<Value> registeredValue(std::string_view key);
void registerValues(const Value::Dictionary& values);
Value::Dictionary registeredValues();

} // namespace ns::detail

namespace ns::detail {
// Forgets every domain's copy and the registration domain (tests that move $HOME).
void resetDefaultsForTesting();
} // namespace ns::detail
