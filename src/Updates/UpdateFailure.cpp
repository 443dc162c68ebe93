/*
 * Turns an error into one short sentence: cause walks the chain of underlying errors until one
 * from the URL-loading domain settles it, and message picks the wording for a check or an update.
 */
#include "Updates/UpdateFailure.h"

namespace corvane::UpdateFailure {

Cause cause(const ns::Error& error)
{
    const ns::Error* examined = &error;
    // The depth limit also ends the walk on a chain that links back to itself.
    for (int depth = 0; examined && depth < chainDepth; ++depth, examined = examined->underlying.get()) {
        if (examined->domain != ns::URLErrorDomain)
            continue;
        switch (examined->code) {
        case ns::URLError::notConnectedToInternet:
        case ns::URLError::internationalRoamingOff:
        case ns::URLError::dataNotAllowed:
            return Cause::offline;
        default:
            return Cause::network;
        }
    }
    return Cause::other;
}

std::string message(const ns::Error& error, bool updating)
{
    switch (cause(error)) {
    case Cause::offline: return std::string(offline);
    case Cause::network: return std::string(updating ? downloadFailed : serverUnreachable);
    case Cause::other: break;
    }
    return std::string(updating ? installFailed : checkFailed);
}

} // namespace corvane::UpdateFailure
