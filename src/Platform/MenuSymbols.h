#pragma once
// The one menu picture the launcher's menus share.

#include "AppKit/Image.h"

#include <memory>

namespace corvane::MenuSymbols {

inline constexpr const char* editPagesName = "rectangle.on.rectangle";
// The system symbol of that name, without an accessibility description; null when the system
// has no such symbol. Made afresh on every call.
std::shared_ptr<ns::Image> editPages();

} // namespace corvane::MenuSymbols
