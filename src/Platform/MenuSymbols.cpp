/*
 * Fetches the shared menu picture straight from the system symbols, caching nothing.
 */
#include "Platform/MenuSymbols.h"

namespace corvane {

std::shared_ptr<ns::Image> MenuSymbols::editPages() { return ns::Image::systemSymbol(editPagesName, ""); }

} // namespace corvane
