/*
 * Keeps one shared cursor per name, the current cursor, a stack of earlier ones and a count of
 * sets, all behind one mutex. The mutex is not recursive, so methods release it before calling
 * another that locks. With the arrow current, pushing the IBeam stacks the arrow, and pop() makes
 * it current again; the count rises by two.
 */
#include "AppKit/Cursor.h"

#include <map>
#include <mutex>
#include <vector>

namespace ns {

namespace {
std::mutex mutex;
std::map<std::string, std::shared_ptr<Cursor>>& table() {
    static std::map<std::string, std::shared_ptr<Cursor>> t;
    return t;
}
std::shared_ptr<Cursor> currentCursor;
std::vector<std::shared_ptr<Cursor>> stack;
int sets = 0;
} // namespace

std::shared_ptr<Cursor> Cursor::named(std::string name) {
    std::lock_guard lock(mutex);
    // The key is copied into the map here, before the name is moved into the new cursor.
    auto& slot = table()[name];
    if (!slot) slot = std::make_shared<Cursor>(std::move(name));
    return slot;
}

std::shared_ptr<Cursor> Cursor::arrow() { return named("arrow"); }
std::shared_ptr<Cursor> Cursor::pointingHand() { return named("pointingHand"); }
std::shared_ptr<Cursor> Cursor::closedHand() { return named("closedHand"); }
std::shared_ptr<Cursor> Cursor::openHand() { return named("openHand"); }
std::shared_ptr<Cursor> Cursor::iBeam() { return named("IBeam"); }

std::shared_ptr<Cursor> Cursor::current() {
    {
        std::lock_guard lock(mutex);
        if (currentCursor) return currentCursor;
    }
    return arrow();
}

void Cursor::set() const {
    // Stores the table's shared instance, since a const member has no owning pointer to itself.
    // The lookup locks, so it comes first.
    auto self = named(name_);
    std::lock_guard lock(mutex);
    currentCursor = self;
    ++sets;
}

void Cursor::push() const {
    auto before = current();
    {
        std::lock_guard lock(mutex);
        stack.push_back(before);
    }
    set();
}

void Cursor::pop() {
    std::shared_ptr<Cursor> back;
    {
        std::lock_guard lock(mutex);
        // A pop without a matching push leaves the current cursor and the count alone.
        if (stack.empty()) return;
        back = stack.back();
        stack.pop_back();
    }
    back->set();
}

int Cursor::setCount() {
    std::lock_guard lock(mutex);
    return sets;
}

} // namespace ns
