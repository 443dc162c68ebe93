/*
 * Builds toolbars as shared objects, moving the identifier into each.
 */
#include "AppKit/Toolbar.h"

namespace ns {

std::shared_ptr<Toolbar> Toolbar::make(std::string identifier) { return std::make_shared<Toolbar>(std::move(identifier)); }

} // namespace ns
