#include "DistributedNotificationCenter.h"

#include "Log.h"
#include "Strings.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace ns {

namespace {

constexpr const char* objectPath = "/com/apple/DistributedNotificationCenter";
constexpr const char* interfaceName = "com.apple.DistributedNotificationCenter";
constexpr const char* memberName = "Posted";

struct BusUnref {
    void operator()(sd_bus* b) const { sd_bus_flush_close_unref(b); }
};
struct MessageUnref {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
struct SlotUnref {
    void operator()(sd_bus_slot* s) const { sd_bus_slot_unref(s); }
};

// Whether the bus can match `name` as the signal's first argument. The daemon and sd-bus quote
// match rules differently (a backslash escapes inside quotes in one and not the other), the
// daemon caps a rule's length and takes only UTF-8: such names are matched here instead.
bool busCanMatch(const std::string& name)
{
    return name.size() <= 512 && isValidUTF8(name) &&
           name.find_first_of(std::string_view("'\\\0", 3)) == std::string::npos;
}

} // namespace

struct DistributedNotificationCenter::Impl {
    // Guards the bus: sd-bus objects are not thread-safe, and both the bus thread and posters
    // use the connection. The bus thread never holds it while it waits.
    std::mutex busLock;
    std::unique_ptr<sd_bus, BusUnref> bus;

    // One bus match per observed name (the bus drops every other name's signals before they
    // reach us), and one for the observers of every name, each shared by its observers.
    struct NameMatch {
        Impl* impl = nullptr;
        std::optional<std::string> name;  // absent: every name
        std::size_t observers = 0;
        std::unique_ptr<sd_bus_slot, SlotUnref> slot;
    };
    std::map<std::optional<std::string>, std::unique_ptr<NameMatch>> matches;  // guarded by busLock
    std::atomic<std::size_t> userInfosDecoded{0};
    std::atomic<std::size_t> userInfosRefused{0};
    std::atomic<bool> connected{false};
    std::atomic<bool> stopping{false};
    int wakeFd = -1;
    std::thread thread;

    // Guards observers, the suspension and what it holds. Taken inside busLock by the signal
    // handler, never the other way round.
    std::mutex observersLock;
    std::vector<std::shared_ptr<Token>> observers;
    bool suspended = false;
    struct Held {
        std::shared_ptr<Token> token;
        DistributedNotification notification;
    };
    std::vector<Held> held;  // in the order they arrived

    ~Impl()
    {
        stopping.store(true);
        wake();
        if (thread.joinable())
            thread.join();
        matches.clear();
        bus.reset();
        if (wakeFd >= 0)
            ::close(wakeFd);
        // A centre that is gone delivers nothing more, not even what is already queued: the
        // blocks may refer to owners that went with it.
        std::lock_guard guard(observersLock);
        for (auto& t : observers)
            t->removed_.store(true);
        held.clear();
    }

    void wake() const
    {
        if (wakeFd >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
        }
    }

    bool connect()
    {
        wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        sd_bus* raw = nullptr;
        int r = sd_bus_open_user(&raw);
        if (r >= 0)
            bus.reset(raw);
        if (r < 0 || wakeFd < 0) {
            bus.reset();
            ns::log(std::string("[Foundation] distributed notifications: no session bus (") + std::strerror(-r) +
                    "); posting and observing do nothing");
            return false;
        }
        connected.store(true);
        thread = std::thread([this] { serve(); });
        return true;
    }

    void serve()
    {
        for (;;) {
            pollfd fds[2] = {};
            int timeoutMs = -1;
            {
                std::lock_guard guard(busLock);
                int r;
                while ((r = sd_bus_process(bus.get(), nullptr)) > 0) {
                }
                if (r < 0) {
                    connected.store(false);
                    ns::log(std::string("[Foundation] distributed notifications: session bus lost (") + std::strerror(-r) + ")");
                    return;
                }
                fds[0].fd = sd_bus_get_fd(bus.get());
                fds[0].events = static_cast<short>(sd_bus_get_events(bus.get()));
                std::uint64_t until = 0;
                if (sd_bus_get_timeout(bus.get(), &until) >= 0 && until != UINT64_MAX) {
                    timespec ts {};
                    ::clock_gettime(CLOCK_MONOTONIC, &ts);
                    const std::uint64_t nowUs = static_cast<std::uint64_t>(ts.tv_sec) * 1000000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
                    timeoutMs = until <= nowUs ? 0 : static_cast<int>(std::min<std::uint64_t>((until - nowUs + 999) / 1000, 60000));
                }
            }
            fds[1].fd = wakeFd;
            fds[1].events = POLLIN;
            if (stopping.load())
                return;
            const int p = ::poll(fds, 2, timeoutMs);
            if (stopping.load())
                return;
            if (p < 0 && errno != EINTR)
                return;
            if (fds[1].revents & POLLIN) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t n = ::read(wakeFd, &count, sizeof count);
            }
        }
    }

    // Under busLock. Installed synchronously, so a post another process makes after the
    // observer is added is heard.
    void retainMatchLocked(const std::optional<std::string>& name)
    {
        auto& m = matches[name];
        if (!m) {
            m = std::make_unique<NameMatch>();
            m->impl = this;
            m->name = name;
        }
        if (m->observers++ > 0 || !bus)
            return;
        std::string rule = std::string("type='signal',path='") + objectPath + "',interface='" + interfaceName +
                           "',member='" + memberName + "'";
        if (name && busCanMatch(*name))
            rule += ",arg0='" + *name + "'";
        sd_bus_slot* slot = nullptr;
        const int r = sd_bus_add_match(bus.get(), &slot, rule.c_str(), &Impl::onSignal, m.get());
        if (r < 0)
            ns::log(std::string("[Foundation] distributed notifications: cannot observe (") + std::strerror(-r) + ")");
        else
            m->slot.reset(slot);
    }

    void releaseMatchLocked(const std::optional<std::string>& name)
    {
        auto it = matches.find(name);
        if (it != matches.end() && --it->second->observers == 0)
            matches.erase(it);
    }

    static int onSignal(sd_bus_message* m, void* userdata, sd_bus_error*)
    {
        auto* match = static_cast<NameMatch*>(userdata);
        Impl* self = match->impl;
        const char* name = nullptr;
        const char* object = nullptr;
        int hasObject = 0, hasUserInfo = 0;
        if (sd_bus_message_read(m, "sbsb", &name, &hasObject, &object, &hasUserInfo) < 0)
            return 0;
        DistributedNotification n;
        n.name = name ? name : "";
        if (hasObject)
            n.object = object ? object : "";
        // Anyone on the bus can send this signal: the user information is decoded only once an
        // observer of this match wants the notification.
        if (match->name && *match->name != n.name)
            return 0;
        if (self->wanted(match->name, n).empty())
            return 0;
        const void* bytes = nullptr;
        std::size_t size = 0;
        if (sd_bus_message_read_array(m, 'y', &bytes, &size) < 0)
            return 0;
        // Older senders end the signal at the bytes: those posts are not immediate.
        int immediate = 0;
        if (sd_bus_message_read(m, "b", &immediate) <= 0)
            immediate = 0;
        if (hasUserInfo) {
            // No message the system posts comes near this size: refused before decoding.
            if (size > maximumUserInfoBytes) {
                self->userInfosRefused.fetch_add(1);
                return 0;
            }
            // Bytes that are not a dictionary drop the notification.
            self->userInfosDecoded.fetch_add(1);
            const auto* b = static_cast<const std::uint8_t*>(bytes);
            auto value = plist::read(Data(b, b + size));
            if (!value || !value->isDictionary())
                return 0;
            n.userInfo = std::move(*value->dictionaryValue());
        }
        self->route(self->wanted(match->name, n), n, immediate != 0);
        return 0;
    }

    // The observers of one match (the observers of `name` exactly; absent: of every name) that
    // want `n`.
    std::vector<std::shared_ptr<Token>> wanted(const std::optional<std::string>& name, const DistributedNotification& n)
    {
        std::vector<std::shared_ptr<Token>> out;
        std::lock_guard guard(observersLock);
        for (auto& t : observers)
            if (t->name == name && (!t->object || t->object == n.object))
                out.push_back(t);
        return out;
    }

    // Every observer that hears `n`, in the order they were added.
    std::vector<std::shared_ptr<Token>> hearing(const DistributedNotification& n)
    {
        std::vector<std::shared_ptr<Token>> out;
        std::lock_guard guard(observersLock);
        for (auto& t : observers)
            if ((!t->name || *t->name == n.name) && (!t->object || t->object == n.object))
                out.push_back(t);
        return out;
    }

    static void send(const std::shared_ptr<Token>& t, const DistributedNotification& n)
    {
        t->queue.async([t, n] {
            if (!t->removed_.load())
                t->block(n);
        });
    }

    // Under observersLock. Anyone on the bus can post while we are suspended: past a bound the
    // oldest kept notification goes, so what is kept never grows without limit.
    void keepLocked(const std::shared_ptr<Token>& t, const DistributedNotification& n)
    {
        if (held.size() >= maximumHeldNotifications)
            held.erase(held.begin());
        held.push_back({t, n});
    }

    // Under observersLock.
    void flushHeldLocked()
    {
        std::vector<Held> out;
        out.swap(held);
        for (auto& h : out)
            send(h.token, h.notification);
    }

    // Under observersLock. Whether any observer of `n` takes it at once: of any bus match, as
    // each match routes only its own observers and all must deliver alike.
    bool wantedImmediatelyLocked(const DistributedNotification& n) const
    {
        return std::any_of(observers.begin(), observers.end(), [&](const std::shared_ptr<Token>& t) {
            return t->behaviour == NotificationSuspensionBehavior::deliverImmediately && (!t->name || *t->name == n.name) &&
                   (!t->object || t->object == n.object);
        });
    }

    // Hands `n` to its observers, or keeps it for them while the centre is suspended. A
    // notification that an observer takes at once goes as if the centre were resumed for it:
    // what was kept first, then `n` to every observer, whatever its own behaviour.
    void route(const std::vector<std::shared_ptr<Token>>& tokens, const DistributedNotification& n, bool immediate)
    {
        std::lock_guard guard(observersLock);
        if (!suspended || immediate || wantedImmediatelyLocked(n)) {
            // Held notifications came first: they go first.
            flushHeldLocked();
            for (auto& t : tokens)
                send(t, n);
            return;
        }
        for (auto& t : tokens) {
            switch (t->behaviour) {
            case NotificationSuspensionBehavior::drop:
                break;
            case NotificationSuspensionBehavior::coalesce:
                std::erase_if(held, [&](const Held& h) {
                    return h.token == t && h.notification.name == n.name && h.notification.object == n.object;
                });
                keepLocked(t, n);
                break;
            case NotificationSuspensionBehavior::hold:
                keepLocked(t, n);
                break;
            case NotificationSuspensionBehavior::deliverImmediately:
                break;  // removed since it was found: one still there sent `n` through above
            }
        }
    }
};

// Encodes the user information the way it travels; absent when it has no property-list form.
static std::optional<std::optional<Data>> wireUserInfo(const std::optional<Value::Dictionary>& userInfo)
{
    if (!userInfo)
        return std::optional<Data>();
    auto bytes = plist::write(Value(*userInfo), plist::Format::binary);
    if (!bytes)
        return std::nullopt;
    return std::optional<Data>(std::move(*bytes));
}

DistributedNotificationCenter::DistributedNotificationCenter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

DistributedNotificationCenter::~DistributedNotificationCenter() = default;

std::shared_ptr<DistributedNotificationCenter> DistributedNotificationCenter::make()
{
    auto impl = std::make_unique<Impl>();
    impl->connect();
    return std::make_shared<DistributedNotificationCenter>(std::move(impl));
}

const std::shared_ptr<DistributedNotificationCenter>& DistributedNotificationCenter::defaultCenter()
{
    static const std::shared_ptr<DistributedNotificationCenter> center = make();
    return center;
}

std::shared_ptr<DistributedNotificationCenter::Token> DistributedNotificationCenter::addObserver(
    std::optional<std::string> name, std::optional<std::string> object, std::optional<dispatch::Queue> queue, Block block,
    NotificationSuspensionBehavior behaviour)
{
    auto token = std::make_shared<Token>();
    // An empty block would throw on the queue; such an observer simply hears nothing.
    if (!block)
        block = [](const DistributedNotification&) {};
    token->name = std::move(name);
    token->object = std::move(object);
    if (queue)
        token->queue = *queue;
    token->block = std::move(block);
    token->behaviour = behaviour;
    std::lock_guard busGuard(impl_->busLock);
    impl_->retainMatchLocked(token->name);
    std::lock_guard guard(impl_->observersLock);
    impl_->observers.push_back(token);
    return token;
}

void DistributedNotificationCenter::removeObserver(const std::shared_ptr<Token>& token)
{
    if (!token)
        return;
    token->removed_.store(true);
    {
        std::lock_guard guard(impl_->observersLock);
        auto& obs = impl_->observers;
        const auto it = std::find(obs.begin(), obs.end(), token);
        if (it == obs.end())
            return;
        obs.erase(it);
        std::erase_if(impl_->held, [&](const Impl::Held& h) { return h.token == token; });
    }
    std::lock_guard busGuard(impl_->busLock);
    impl_->releaseMatchLocked(token->name);
}

void DistributedNotificationCenter::post(std::string name, std::optional<std::string> object,
                                         std::optional<Value::Dictionary> userInfo, bool deliverImmediately)
{
    if (!impl_->connected.load())
        return;
    // Bus strings end at the first NUL: a name or object holding one would travel cut short
    // and reach the observers of a different name.
    if (name.find('\0') != std::string::npos || (object && object->find('\0') != std::string::npos)) {
        ns::log("[Foundation] distributed notifications: a name or object holding a NUL character is not posted");
        return;
    }
    auto wire = wireUserInfo(userInfo);
    if (!wire) {
        ns::log("[Foundation] distributed notifications: \"" + name + "\" not posted: its user information has no property-list form");
        return;
    }
    std::lock_guard guard(impl_->busLock);
    sd_bus_message* raw = nullptr;
    int r = sd_bus_message_new_signal(impl_->bus.get(), &raw, objectPath, interfaceName, memberName);
    std::unique_ptr<sd_bus_message, MessageUnref> m(raw);
    if (r >= 0)
        r = sd_bus_message_append(m.get(), "sbsb", name.c_str(), object ? 1 : 0, object ? object->c_str() : "",
                                  *wire ? 1 : 0);
    if (r >= 0) {
        const Data empty;
        const Data& bytes = *wire ? **wire : empty;
        r = sd_bus_message_append_array(m.get(), 'y', bytes.data(), bytes.size());
    }
    if (r >= 0)
        r = sd_bus_message_append(m.get(), "b", deliverImmediately ? 1 : 0);
    if (r >= 0)
        r = sd_bus_send(impl_->bus.get(), m.get(), nullptr);
    if (r >= 0)
        r = sd_bus_flush(impl_->bus.get());
    if (r < 0)
        ns::log("[Foundation] distributed notifications: \"" + name + "\" not posted (" + std::strerror(-r) + ")");
    impl_->wake();
}

bool DistributedNotificationCenter::isConnected() const { return impl_->connected.load(); }

std::size_t DistributedNotificationCenter::userInfosDecodedForTesting() const { return impl_->userInfosDecoded.load(); }

bool DistributedNotificationCenter::suspended() const
{
    std::lock_guard guard(impl_->observersLock);
    return impl_->suspended;
}

void DistributedNotificationCenter::setSuspended(bool suspended)
{
    std::lock_guard guard(impl_->observersLock);
    impl_->suspended = suspended;
    if (!suspended)
        impl_->flushHeldLocked();
}

std::size_t DistributedNotificationCenter::userInfosRefusedForTesting() const { return impl_->userInfosRefused.load(); }

void DistributedNotificationCenter::deliverAsFromAnotherProcess(const DistributedNotification& notification,
                                                                bool deliverImmediately)
{
    DistributedNotification n = notification;
    if (n.userInfo) {
        auto wire = wireUserInfo(n.userInfo);
        if (!wire)
            return;
        if ((*wire)->size() > maximumUserInfoBytes) {
            impl_->userInfosRefused.fetch_add(1);
            return;
        }
        // What another process could not read (nested deeper than the reader takes) never
        // arrives there either.
        auto back = plist::read(**wire);
        if (!back || !back->isDictionary())
            return;
        n.userInfo = std::move(*back->dictionaryValue());
    }
    impl_->route(impl_->hearing(n), n, deliverImmediately);
}

} // namespace ns
