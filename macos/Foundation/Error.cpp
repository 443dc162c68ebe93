#include "Error.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace ns {

std::string Error::localizedDescription() const
{
    if (localizedDescriptionText)
        return *localizedDescriptionText;
    char buf[64];
    std::snprintf(buf, sizeof buf, " error %" PRId64 ".)", code);
    return "The operation couldn\u2019t be completed. (" + domain + buf;
}

Error Error::posix(int errnoValue)
{
    // Codes the C library has no name for cannot be told apart by callers; EIO is the
    // catch-all they already handle.
    if (errnoValue <= 0 || ::strerrordesc_np(errnoValue) == nullptr)
        errnoValue = EIO;
    return Error(POSIXErrorDomain, errnoValue);
}

} // namespace ns
