#pragma once
// Text input sources (TISCopyCurrentASCIICapableKeyboardLayoutInputSource,
// TISGetInputSourceProperty): the keyboard layout the user types with, whose Unicode layout
// data names the keys. Tests can take the layout away, or leave a source without layout data.

#include "Carbon/KeyLayout.h"
#include "Foundation/Any.h"

#include <memory>
#include <string>
#include <string_view>

namespace tis {

inline constexpr std::string_view propertyInputSourceID = "TISPropertyInputSourceID";
inline constexpr std::string_view propertyLocalizedName = "TISPropertyLocalizedName";
// Holds a std::shared_ptr<const uc::KeyboardLayout>.
inline constexpr std::string_view propertyUnicodeKeyLayoutData = "TISPropertyUnicodeKeyLayoutData";

class InputSource final {
public:
    InputSource(std::string id, std::string localizedName, std::shared_ptr<const uc::KeyboardLayout> layout)
        : id_(std::move(id)), localizedName_(std::move(localizedName)), layout_(std::move(layout)) {}
    const std::string& id() const { return id_; }
    const std::string& localizedName() const { return localizedName_; }
    std::shared_ptr<const uc::KeyboardLayout> layout() const { return layout_; }

private:
    std::string id_;
    std::string localizedName_;
    std::shared_ptr<const uc::KeyboardLayout> layout_;
};

// Null when there is no ASCII-capable layout.
std::shared_ptr<InputSource> copyCurrentASCIICapableKeyboardLayoutInputSource();
// The property's value, empty when the source lacks it (or the source is null).
ns::Any getInputSourceProperty(const std::shared_ptr<InputSource>& source, std::string_view key);

namespace testing {
enum class Current {
    usANSI,        // the default
    none,          // no ASCII-capable source at all
    noLayoutData,  // a source whose Unicode layout data is missing
};
void setCurrent(Current current);
} // namespace testing

} // namespace tis
