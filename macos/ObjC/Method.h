#pragma once
// A method of a registered class: its selector, type encoding and replaceable implementation.
// Replacing an implementation hands back the old one, so a hook can call through to it.

#include "Foundation/Any.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace objc {

class Object;
class Class;

// An instance method's body: the receiver and the arguments after the selector.
using Implementation = std::function<ns::Any(Object& self, std::vector<ns::Any>& arguments)>;
// A class method's body: the receiving class and the arguments after the selector.
using ClassImplementation = std::function<ns::Any(Class& cls, std::vector<ns::Any>& arguments)>;

class Method final {
public:
    Method(std::string selector, std::string typeEncoding, Implementation imp);
    Method(std::string selector, std::string typeEncoding, ClassImplementation imp);

    const std::string& selector() const { return selector_; }
    const std::string& typeEncoding() const { return typeEncoding_; }
    bool isClassMethod() const { return isClassMethod_; }

    // Counted as the runtime does: the receiver is argument 0, the selector argument 1.
    std::size_t numberOfArguments() const;
    // Empty when there is no such argument.
    std::string argumentType(std::size_t index) const;
    std::string returnType() const;

    Implementation implementation() const;
    // Returns the previous implementation.
    Implementation setImplementation(Implementation imp);
    ClassImplementation classImplementation() const;
    ClassImplementation setClassImplementation(ClassImplementation imp);

    ns::Any invoke(Object& self, std::vector<ns::Any> arguments) const;
    ns::Any invoke(Class& cls, std::vector<ns::Any> arguments) const;

private:
    const std::string selector_;
    const std::string typeEncoding_;
    const std::vector<std::string> types_;
    const bool isClassMethod_;
    mutable std::mutex mutex_;
    Implementation imp_;
    ClassImplementation classImp_;
};

} // namespace objc
