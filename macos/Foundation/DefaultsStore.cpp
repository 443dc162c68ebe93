#include "DefaultsStore.h"

#include "FileManager.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ns::detail {

namespace {

std::mutex& registryLock()
{
    static std::mutex m;
    return m;
}

std::map<std::string, std::shared_ptr<DefaultsStore>>& registry()
{
    static std::map<std::string, std::shared_ptr<DefaultsStore>> r;
    return r;
}

std::mutex& registrationLock()
{
    static std::mutex m;
    return m;
}

Value::Dictionary& registration()
{
    static Value::Dictionary d;
    return d;
}

// Held by a writer while it reads, merges and replaces a domain's file, so that writers in
// other processes wait rather than replace the file with a copy that lacks its key. The lock
// is on a file of its own beside the domain's: that one is replaced by rename at each write,
// and a lock on it would bind a writer that opened the old file to nothing.
class DomainFileLock final {
public:
    static std::optional<DomainFileLock> take(const std::string& domainFile)
    {
        const std::string path = domainFile + ".lock";
        DomainFileLock lock(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (lock.fd_ < 0)
            return std::nullopt;
        int r;
        while ((r = ::flock(lock.fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (r != 0)
            return std::nullopt;
        return lock;
    }
    DomainFileLock(DomainFileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    DomainFileLock& operator=(DomainFileLock&&) = delete;
    ~DomainFileLock()
    {
        if (fd_ >= 0)
            ::close(fd_);  // lets the lock go
    }

private:
    explicit DomainFileLock(int fd) : fd_(fd) {}
    int fd_;
};

} // namespace

bool DefaultsStore::isValidDomainName(std::string_view domain)
{
    // The name becomes a file name: nothing that could leave the Preferences folder.
    if (domain.empty() || domain.size() > 255 || domain == "." || domain == "..")
        return false;
    for (char c : domain)
        if (c == '/' || c == '\0')
            return false;
    return true;
}

std::shared_ptr<DefaultsStore> DefaultsStore::forDomain(const std::string& domain, bool byHost)
{
    if (!isValidDomainName(domain))
        return nullptr;
    std::lock_guard guard(registryLock());
    auto& slot = registry()[(byHost ? "host:" : "user:") + domain];
    if (!slot)
        slot = std::make_shared<DefaultsStore>(domain, byHost);
    return slot;
}

std::string DefaultsStore::path() const
{
    const std::string prefs = FileManager::defaultManager().urls(FileManager::SearchPathDirectory::preferences).front().path();
    return prefs + (byHost_ ? "/ByHost/" : "/") + domain_ + ".plist";
}

std::optional<Value::Dictionary> DefaultsStore::readFile() const
{
    plist::ReadFailure failure;
    auto v = plist::readFile(path(), failure);
    if (v && v->isDictionary())
        return std::move(*v->dictionaryValue());
    if (!v && failure == plist::ReadFailure::noSuchFile)
        return Value::Dictionary{};
    return std::nullopt;
}

DefaultsStore::FileStamp DefaultsStore::stamp() const
{
    struct stat st {};
    if (::stat(path().c_str(), &st) != 0)
        return {};
    const auto ns = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    return {static_cast<std::uint64_t>(st.st_ino), static_cast<std::uint64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim), true};
}

void DefaultsStore::loadLocked()
{
    if (loaded_)
        return;
    // Stamped before reading: a write landing between the two is read again next time.
    readStamp_ = stamp();
    values_ = readFile().value_or(Value::Dictionary{});
    loaded_ = true;
}

DefaultsStore::Changes DefaultsStore::adoptLocked(Value::Dictionary fresh)
{
    Changes changes;
    if (loaded_) {
        for (auto& [k, v] : values_) {
            auto it = fresh.find(k);
            if (it == fresh.end())
                changes.emplace_back(k, std::nullopt);
            else if (!(it->second == v))
                changes.emplace_back(k, it->second);
        }
        for (auto& [k, v] : fresh)
            if (!values_.count(k))
                changes.emplace_back(k, v);
    }
    values_ = std::move(fresh);
    loaded_ = true;
    return changes;
}

DefaultsStore::Changes DefaultsStore::refreshLocked()
{
    if (!loaded_) {
        loadLocked();
        return {};
    }
    const FileStamp now = stamp();
    if (now == readStamp_)
        return {};
    readStamp_ = now;
    // A file that cannot be read now (half there, no permission) leaves the copy as it was.
    std::optional<Value::Dictionary> read = readFile();
    if (!read)
        return {};
    return adoptLocked(std::move(*read));
}

bool DefaultsStore::writeKeyToFile(const std::string& key, const std::optional<Value>& value) const
{
    const std::string file = path();
    const URL folder = URL::fileURL(file, false).deletingLastPathComponent();
    if (!FileManager::defaultManager().createDirectory(folder, true))
        return false;
    // Without the lock another process's write could land between our read and our rename, and
    // be lost: better to fail the set than to lose a key nobody is told about.
    const std::optional<DomainFileLock> lock = DomainFileLock::take(file);
    if (!lock)
        return false;
    // Re-read so another process's keys written since we loaded are kept. A file that is there
    // but cannot be read (no permission, not a dictionary) is left as it is: writing our keys
    // alone over it would erase every other one.
    std::optional<Value::Dictionary> read = readFile();
    if (!read)
        return false;
    Value::Dictionary onDisk = std::move(*read);
    if (value)
        onDisk.insert_or_assign(key, *value);
    else
        onDisk.erase(key);
    return plist::writeFile(Value(std::move(onDisk)), file, plist::Format::binary);
}

std::optional<Value> DefaultsStore::value(std::string_view key)
{
    std::optional<Value> out;
    Changes changes;
    {
        std::lock_guard guard(lock_);
        changes = refreshLocked();
        if (auto it = values_.find(key); it != values_.end())
            out = it->second;
    }
    notify(changes);
    return out;
}

Value::Dictionary DefaultsStore::values()
{
    Value::Dictionary out;
    Changes changes;
    {
        std::lock_guard guard(lock_);
        changes = refreshLocked();
        out = values_;
    }
    notify(changes);
    return out;
}

bool DefaultsStore::set(const std::string& key, std::optional<Value> value)
{
    if (value && value->isNull())
        value.reset();
    // A value without a property-list form cannot be kept.
    if (value && !plist::write(*value))
        return false;
    bool written;
    Changes changes;
    {
        std::lock_guard guard(lock_);
        // Another process's changes come first, so ours is the last word on the key.
        changes = refreshLocked();
        auto it = values_.find(key);
        const std::optional<Value> old = it == values_.end() ? std::nullopt : std::optional<Value>(it->second);
        if (old != value)
            changes.emplace_back(key, value);
        if (value)
            values_.insert_or_assign(key, *value);
        else
            values_.erase(key);
        // The stamp stays as it was: the file now also holds any key another process wrote
        // since we looked, and the next access reads it.
        written = writeKeyToFile(key, value);
    }
    notify(changes);
    return written;
}

std::optional<DefaultsStore::Changes> DefaultsStore::rereadLocked()
{
    const FileStamp before = stamp();
    std::optional<Value::Dictionary> read = readFile();
    if (!read)
        return std::nullopt;  // keep the copy we have rather than forget every key
    readStamp_ = before;
    return adoptLocked(std::move(*read));
}

bool DefaultsStore::synchronize()
{
    std::optional<Changes> changes;
    {
        std::lock_guard guard(lock_);
        changes = rereadLocked();
    }
    if (!changes)
        return false;
    notify(*changes);
    return true;
}

void DefaultsStore::fileChanged()
{
    std::optional<Changes> changes;
    {
        std::lock_guard guard(lock_);
        // Read whatever the stamp says: two writes within one tick of the file clock, the
        // second reusing the first's inode and size, leave the same stamp. Our own writes read
        // back as the copy already holds them, so they are not told twice.
        changes = rereadLocked();
    }
    if (changes)
        notify(*changes);
}

bool DefaultsStore::writeBehindOurBack(const std::string& key, std::optional<Value> value)
{
    std::lock_guard guard(lock_);
    loadLocked();  // our copy is what it was before the other process wrote
    return writeKeyToFile(key, value);  // the stamp is left as it was: the next access reads
}

std::shared_ptr<DefaultsStore::Observation> DefaultsStore::observe(std::string key, KeyObserver callback)
{
    auto o = std::make_shared<Observation>();
    o->key = std::move(key);
    o->callback = std::move(callback);
    std::lock_guard guard(lock_);
    loadLocked();
    observations_.push_back(o);
    if (!watch_) {
        // The platform always has the Preferences folder; ours is made when first needed. A
        // folder that cannot be watched leaves the observers hearing what reads find.
        const std::string file = path();
        const URL folder = URL::fileURL(file, false).deletingLastPathComponent();
        if (FileManager::defaultManager().createDirectory(folder, true))
            watch_ = DomainFileWatch::make(file, [weak = weak_from_this()] {
                if (auto self = weak.lock())
                    self->fileChanged();
            });
    }
    return o;
}

void DefaultsStore::removeObservation(const std::shared_ptr<Observation>& observation)
{
    if (!observation)
        return;
    std::unique_ptr<DomainFileWatch> stopped;  // declared first: stopped after the lock goes
    std::lock_guard guard(lock_);
    observation->removed = true;
    std::erase(observations_, observation);
    if (observations_.empty())
        stopped = std::move(watch_);
}

void DefaultsStore::notify(const std::vector<std::pair<std::string, std::optional<Value>>>& changes)
{
    if (changes.empty())
        return;
    std::vector<std::pair<std::shared_ptr<Observation>, std::optional<Value>>> calls;
    {
        std::lock_guard guard(lock_);
        for (auto& [key, value] : changes)
            for (auto& o : observations_)
                if (o->key == key)
                    calls.emplace_back(o, value);
    }
    // Called on the changing thread, outside the lock, so a callback may read the defaults.
    for (auto& [o, value] : calls) {
        bool removed;
        {
            std::lock_guard guard(lock_);
            removed = o->removed;
        }
        if (!removed)
            o->callback(value);
    }
}

std::optional<Value> registeredValue(std::string_view key)
{
    std::lock_guard guard(registrationLock());
    auto it = registration().find(key);
    if (it == registration().end())
        return std::nullopt;
    return it->second;
}

void registerValues(const Value::Dictionary& values)
{
    std::lock_guard guard(registrationLock());
    for (auto& [k, v] : values)
        registration().insert_or_assign(k, v);
}

Value::Dictionary registeredValues()
{
    std::lock_guard guard(registrationLock());
    return registration();
}

} // namespace ns::detail

namespace ns::detail {

void resetDefaultsForTesting()
{
    {
        std::lock_guard guard(registryLock());
        registry().clear();
    }
    std::lock_guard guard(registrationLock());
    registration().clear();
}

} // namespace ns::detail
