#pragma once
// The process-wide class registry: register classes by platform name, look them up, and take
// them away (or hide a selector) so tests can show a feature going quietly without them.
// "NSObject" is always there.

#include "Class.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace objc {

struct ClassSpec {
    std::string name;
    std::string superName = "NSObject";
    std::vector<Key> keys;
    Factory factory;
    bool acceptsAnyKey = false;
};

// Registers a class, or adds to it when the name is already known (keys and the factory are
// merged in). Null when the superclass is unknown. A registered class is visible to lookUpClass.
std::shared_ptr<Class> registerClass(ClassSpec spec);
std::shared_ptr<Class> registerClass(std::string name, std::string superName, std::vector<Key> keys = {},
                                     Factory factory = {});

// NSClassFromString: null when absent or unregistered.
std::shared_ptr<Class> lookUpClass(std::string_view name);
// The class even while a test has unregistered it; for stand-in objects that are made by C++
// code and must carry their class regardless.
std::shared_ptr<Class> classNamed(std::string_view name);

// For tests.
void unregisterClass(std::string_view name);
void hideSelector(std::string_view className, std::string selector);
// Brings back every unregistered class and hidden selector.
void unhideAll();

} // namespace objc
