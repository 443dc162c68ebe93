#pragma once
// The IOKit registry as the launcher uses it: entries by class with properties, matching, and
// first-match and terminate notices through a notification port.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Dispatch/Queue.h"
#include "Foundation/Value.h"

namespace io {

using Object = std::uint32_t;  // io_object_t; 0 is none
using RegistryEntry = Object;
using Service = Object;
using Iterator = Object;
using KernReturn = std::int32_t;

inline constexpr KernReturn success = 0;
inline constexpr KernReturn errorGeneric = std::int32_t(0xe00002bc);
inline constexpr KernReturn errorBadArgument = std::int32_t(0xe00002c2);
inline constexpr KernReturn errorNoResources = std::int32_t(0xe00002be);

inline constexpr std::uint32_t mainPortDefault = 0;

inline constexpr const char* firstMatchNotification = "IOServiceFirstMatch";
inline constexpr const char* matchedNotification = "IOServiceMatched";
inline constexpr const char* publishNotification = "IOServicePublish";
inline constexpr const char* terminatedNotification = "IOServiceTerminate";

inline constexpr const char* providerClassKey = "IOProviderClass";

// A matching dictionary for services of a class (or a subclass the entry names as one).
ns::Value::Dictionary serviceMatching(std::string_view className);

class NotificationPort;
using NotificationPortRef = std::shared_ptr<NotificationPort>;
// Null when the port cannot be made (a test control), or for another main port.
NotificationPortRef notificationPortCreate(std::uint32_t mainPort);
// Callbacks of the port's notifications run on this queue; before it is set none are sent.
void notificationPortSetDispatchQueue(const NotificationPortRef& port, dispatch::Queue queue);
// Ends every notification of the port; later events are not sent, queued ones are dropped.
void notificationPortDestroy(const NotificationPortRef& port);

// The iterator of the notice is passed; the callback drains it to see the services.
using ServiceMatchingCallback = std::function<void(Iterator)>;
// For the first-match, matched and publish types the iterator starts with the services present
// now; it must be drained before the first callback can come.
KernReturn serviceAddMatchingNotification(const NotificationPortRef& port, std::string_view type,
                                          const ns::Value::Dictionary& matching, ServiceMatchingCallback callback,
                                          Iterator* notification);

// An iterator over the services present now that match; 0 and a failure for a bad dictionary.
KernReturn serviceGetMatchingServices(std::uint32_t mainPort, const ns::Value::Dictionary& matching,
                                      Iterator* existing);

// The next object, or 0 when the iterator is spent (which arms a notification iterator).
Object iteratorNext(Iterator iterator);
// Releasing an iterator ends it; entries stay in the registry until removed.
KernReturn objectRelease(Object object);

std::optional<ns::Value> registryEntryCreateCFProperty(RegistryEntry entry, std::string_view key);
std::optional<std::string> objectGetClass(Object object);
// Whether an entry is still in the registry.
bool registryEntryExists(RegistryEntry entry);

namespace testing {
// Adds an entry; its class and, in "IOParentClasses" style, the classes it also matches.
RegistryEntry addEntry(std::string className, ns::Value::Dictionary properties = {},
                       std::vector<std::string> alsoMatches = {});
// Removes it; terminate notices follow. False for no such entry.
bool removeEntry(RegistryEntry entry);
bool setProperty(RegistryEntry entry, const std::string& key, std::optional<ns::Value> value);
void setPortCreationFails(bool fails);
void setAddNotificationFails(bool fails);
// Notification iterators still open (not released, port not destroyed).
std::size_t openNotificationCount();
// Forgets every entry, port, iterator and power client, and clears the failures.
void reset();
} // namespace testing

} // namespace io
