/*
 * Passes the file's path to the Finder's service on a pasteboard made for this one call, then
 * brings a running Finder forward from a background queue.
 */
#include "Launch/FinderInfo.h"

#include "AppKit/Pasteboard.h"
#include "AppKit/RunningApplication.h"
#include "Dispatch/Queue.h"
#include "Platform/BringForward.h"

namespace corvane::FinderInfo {

bool show(const ns::URL& file)
{
    const auto pasteboard = ns::Pasteboard::withUniqueName();
    pasteboard->clearContents();
    // Stays false when the path could not be put on the pasteboard, and the Finder is then not
    // raised.
    bool ran = false;
    if (pasteboard->setString(file.path(), ns::pasteboardtype::string)) {
        ran = ns::performService(service, *pasteboard);
        if (ran)
            dispatch::global(dispatch::QoS::userInitiated).async([] {
                const auto finders = ns::RunningApplication::runningApplications("com.apple.finder");
                if (finders.empty())
                    return;
                const auto& finder = finders.front();
                if (!finder->isActive() && !finder->isTerminated())
                    BringForward::process(finder->processIdentifier());
            });
    }
    // Done whether or not the service ran, or the uniquely named pasteboard would stay behind; the
    // queued work does not use it.
    pasteboard->releaseGlobally();
    return ran;
}

} // namespace corvane::FinderInfo
