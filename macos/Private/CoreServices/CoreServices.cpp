/*
 * Answers the LaunchServices calls from a table of information items per process, which the
 * coreservices functions fill. A caller first asks for the serial number of a process the
 * workspace lists, then hands it back to copy one named item; the serial number is a dictionary
 * that carries the process id. One mutex guards the items and both call counters.
 */
#include "CoreServices.h"
#include "CoreServicesModel.h"

#include "AppKit/Workspace.h"

#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace {

// The key a serial number carries its process under.
constexpr const char* asnKey = "LSASN";

struct State {
    std::mutex mutex;  // guards everything below
    std::map<pid_t, std::map<std::string, ns::Value>> items;
    std::size_t made = 0;
    std::size_t copied = 0;
};

// Never destroyed: the product may still call in from a queue while the process exits.
State& state()
{
    static State* const s = new State();
    return *s;
}

// Asked anew on each call, so an application that has left the workspace gets no answer even while
// its items remain in the table.
bool listed(pid_t pid) { return pid > 0 && ns::Workspace::shared()->applicationWithPid(pid) != nullptr; }

} // namespace

extern "C" {

ns::Value* _LSASNCreateWithPid(const void*, pid_t pid)
{
    if (!listed(pid))
        return nullptr;
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        ++s.made;
    }
    return std::make_unique<ns::Value>(ns::Value::Dictionary{{asnKey, ns::Value(static_cast<std::int64_t>(pid))}}).release();
}

ns::Value* _LSCopyApplicationInformationItem(std::int32_t session, const ns::Value* asn, const char* item)
{
    if (session != kLSDefaultSessionID || !asn || !item)
        return nullptr;
    const ns::Value* number = asn->find(asnKey);
    const auto pid = number ? number->integerValue() : std::nullopt;
    // The id is stored as 64 bits, so its range is checked before the cast: 4294967297 would
    // otherwise typically narrow to process 1. The workspace is asked before the mutex is taken,
    // so it is never called under it.
    if (!pid || *pid <= 0 || *pid > INT32_MAX || !listed(static_cast<pid_t>(*pid)))
        return nullptr;
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Counted before the lookup, so a request for a listed process that has no such item counts as
    // well.
    ++s.copied;
    auto app = s.items.find(static_cast<pid_t>(*pid));
    if (app == s.items.end())
        return nullptr;
    auto found = app->second.find(item);
    if (found == app->second.end())
        return nullptr;
    return std::make_unique<ns::Value>(found->second).release();
}

} // extern "C"

namespace coreservices {

void reset()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.items.clear();
    s.made = s.copied = 0;
}

void setInformationItem(pid_t pid, const std::string& item, std::optional<ns::Value> value)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Setting an item creates the process's entry when needed, while removing one from an unknown
    // process does nothing. An entry left without items reads the same as no entry.
    if (value)
        s.items[pid][item] = std::move(*value);
    else if (auto app = s.items.find(pid); app != s.items.end())
        app->second.erase(item);
}

void setStatusLabel(pid_t pid, std::optional<ns::Value> label)
{
    if (!label) {
        setInformationItem(pid, "StatusLabel", std::nullopt);
        return;
    }
    // The label is wrapped in a dictionary under "label", so a reader has to unwrap the copied
    // item to reach the badge.
    setInformationItem(pid, "StatusLabel", ns::Value(ns::Value::Dictionary{{"label", std::move(*label)}}));
}

std::size_t serialNumbersMade()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.made;
}

std::size_t itemsCopied()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.copied;
}

} // namespace coreservices
