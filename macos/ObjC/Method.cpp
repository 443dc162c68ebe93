/*
 * Holds a selector, its split type encoding and one replaceable body, for either an instance or a
 * class method. A mutex guards the bodies; the other fields are const and need no lock.
 */
#include "Method.h"

#include "TypeEncoding.h"

namespace objc {

// The split reads the member typeEncoding_, since the parameter has been moved from; this relies
// on typeEncoding_ being declared before types_.
Method::Method(std::string selector, std::string typeEncoding, Implementation imp)
    : selector_(std::move(selector)), typeEncoding_(std::move(typeEncoding)), types_(splitTypeEncoding(typeEncoding_)),
      isClassMethod_(false), imp_(std::move(imp))
{
}

Method::Method(std::string selector, std::string typeEncoding, ClassImplementation imp)
    : selector_(std::move(selector)), typeEncoding_(std::move(typeEncoding)), types_(splitTypeEncoding(typeEncoding_)),
      isClassMethod_(true), classImp_(std::move(imp))
{
}

// Entry 0 is the return type, so the parts v, @, :, @ count as 3 arguments, and argument 2 is
// entry 3.
std::size_t Method::numberOfArguments() const { return types_.empty() ? 0 : types_.size() - 1; }

std::string Method::argumentType(std::size_t index) const { return index + 1 < types_.size() ? types_[index + 1] : std::string(); }

std::string Method::returnType() const { return types_.empty() ? std::string() : types_.front(); }

Implementation Method::implementation() const
{
    std::lock_guard lock(mutex_);
    return imp_;
}

Implementation Method::setImplementation(Implementation imp)
{
    std::lock_guard lock(mutex_);
    std::swap(imp_, imp);
    return imp;
}

ClassImplementation Method::classImplementation() const
{
    std::lock_guard lock(mutex_);
    return classImp_;
}

ClassImplementation Method::setClassImplementation(ClassImplementation imp)
{
    std::lock_guard lock(mutex_);
    std::swap(classImp_, imp);
    return imp;
}

ns::Any Method::invoke(Object& self, std::vector<ns::Any> arguments) const
{
    // Calls a copy with the mutex released, so a body can replace itself while running. With no
    // body set, the result is an empty value.
    const auto imp = implementation();
    return imp ? imp(self, arguments) : ns::Any();
}

ns::Any Method::invoke(Class& cls, std::vector<ns::Any> arguments) const
{
    const auto imp = classImplementation();
    return imp ? imp(cls, arguments) : ns::Any();
}

} // namespace objc
