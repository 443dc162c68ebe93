#pragma once
// Pointer shapes (NSCursor) by name; setting one records it as the current cursor.

#include <memory>
#include <string>

namespace ns {

class Cursor final {
public:
    static std::shared_ptr<Cursor> arrow();
    static std::shared_ptr<Cursor> pointingHand();
    static std::shared_ptr<Cursor> closedHand();
    static std::shared_ptr<Cursor> openHand();
    static std::shared_ptr<Cursor> iBeam();
    static std::shared_ptr<Cursor> named(std::string name);
    // The cursor set last (the arrow at first).
    static std::shared_ptr<Cursor> current();

    const std::string& name() const { return name_; }
    void set() const;
    void push() const;
    static void pop();
    static int setCount();

    explicit Cursor(std::string name) : name_(std::move(name)) {}

private:
    std::string name_;
};

} // namespace ns
