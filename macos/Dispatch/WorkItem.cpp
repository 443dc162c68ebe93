/*
 * Runs a wrapped block unless its cancel flag is set when perform() starts.
 */
#include "WorkItem.h"

namespace dispatch {

std::shared_ptr<WorkItem> WorkItem::make(std::function<void()> block) { return std::make_shared<WorkItem>(std::move(block)); }

void WorkItem::perform()
{
    if (!isCancelled() && block_)
        block_();
}

} // namespace dispatch
