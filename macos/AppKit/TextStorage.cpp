/*
 * Keeps an attributed string and passes its edits on to the layout managers attached to it. The
 * edits build or swap the string first and then end in changed(), so a manager that lays out again
 * reads the new text. Managers are held weakly, so whoever lays the text out must keep them alive.
 */
#include "AppKit/TextStorage.h"

#include "AppKit/LayoutManager.h"
#include "AppKitClasses.h"

#include <algorithm>

namespace ns {

TextStorage::TextStorage(ct::AttributedString s) : objc::Object(appkitClass("NSTextStorage")), text_(std::move(s)) {}

void TextStorage::setAttributedString(ct::AttributedString s) {
    text_ = std::move(s);
    changed();
}

void TextStorage::replaceCharacters(ct::Range range, const std::string& utf8) {
    const long n = text_.length();
    const long at = std::clamp(range.location, 0L, n);
    // Typing takes the attributes of what it replaces, or of the character before it.
    const long from = at < n && range.length > 0 ? at : std::max(at - 1, 0L);
    // Inserting at 3 in "hello" reads the attributes of character 2; replacing {3, 1} reads those
    // of character 3.
    ct::Attributes attributes = n > 0 ? text_.attributes(from) : (text_.runs().empty() ? ct::Attributes{} : text_.runs().front().attributes);
    replaceCharacters(range, ct::AttributedString(utf8, attributes));
}

void TextStorage::replaceCharacters(ct::Range range, const ct::AttributedString& s) {
    const long n = text_.length();
    const long at = std::clamp(range.location, 0L, n);
    // The lower bound is `at`, so the end cannot precede the start: with length 5, {3, 10} gives 3
    // to 5.
    const long end = std::clamp(range.location + std::max(range.length, 0L), at, n);
    ct::AttributedString result = at > 0 ? text_.substring({0, at}) : ct::AttributedString();
    result.append(s);
    if (end < n) result.append(text_.substring({end, n - end}));
    text_ = std::move(result);
    changed();
}

void TextStorage::setAttributes(ct::Range range, const ct::Attributes& a) {
    text_.setAttributes(range, a);
    changed();
}

void TextStorage::addLayoutManager(const std::shared_ptr<LayoutManager>& lm) {
    if (!lm) return;
    managers_.push_back(lm);
    // shared_from_this() needs a storage already owned by a shared_ptr, as make() returns.
    lm->setTextStorage(std::static_pointer_cast<TextStorage>(shared_from_this()));
}

void TextStorage::removeLayoutManager(const std::shared_ptr<LayoutManager>& lm) {
    // Entries whose manager has died are swept out too.
    std::erase_if(managers_, [&](const std::weak_ptr<LayoutManager>& w) { return w.expired() || w.lock() == lm; });
    if (lm) lm->setTextStorage(nullptr);
}

std::vector<std::shared_ptr<LayoutManager>> TextStorage::layoutManagers() const {
    std::vector<std::shared_ptr<LayoutManager>> out;
    for (auto& w : managers_)
        if (auto m = w.lock()) out.push_back(std::move(m));
    return out;
}

void TextStorage::changed() {
    ++changes_;
    // Loops over a strong copy of the list, so managers live through the calls.
    for (auto& m : layoutManagers()) m->invalidateLayout();
}

} // namespace ns
