// libFuzzer over the settings link's decoders, fed as the link feeds them: any bytes, read as a
// property list, and a dictionary handed to the values, change and opening-page decoders. None
// may crash; what a decoder takes writes back to a dictionary that decodes to the same again.

#include "SettingsLink/OpeningPage.h"
#include "SettingsLink/SettingsChange.h"
#include "SettingsLink/SettingsValues.h"

#include "Foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto value = ns::plist::read(ns::Data(data, data + size));
    const auto* dictionary = value ? value->dictionaryValue() : nullptr;
    if (!dictionary)
        return 0;

    const corvane::SettingsValues values(*dictionary);
    if (corvane::SettingsValues(values.dictionary()) != values)
        std::abort();

    if (const auto change = corvane::SettingsChange::fromDictionary(*dictionary)) {
        const auto again = corvane::SettingsChange::fromDictionary(change->dictionary());
        if (!again || *again != *change)
            std::abort();
    }

    if (const auto page = corvane::OpeningPage::fromDictionary(*dictionary)) {
        const auto again = corvane::OpeningPage::fromDictionary(page->dictionary());
        if (!again || *again != *page)
            std::abort();
    }
    return 0;
}
