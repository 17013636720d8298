/*
 * Picks the noun form for a count through ICU's English plural rules and joins it to the number.
 * The rules are built on first use and shared by later calls.
 */
#include "TransferCore/Listing/CountText.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <memory>

namespace corvane {

std::string_view pluralForm(std::int64_t count, std::string_view one, std::string_view other)
{
    // The rules are read once; select is const and safe from any thread.
    static const std::unique_ptr<icu::PluralRules> rules = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::PluralRules> made(
            icu::PluralRules::forLocale(icu::Locale::getEnglish(), status));
        // A failed load is kept as null and not tried again; the check below then treats only 1 as
        // singular.
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    if (!rules)
        return count == 1 ? one : other;
    return rules->select(static_cast<double>(count)) == icu::UnicodeString(u"one") ? one : other;
}

std::string countText(std::int64_t count, std::string_view one, std::string_view other)
{
    return std::to_string(count) + " " + std::string(pluralForm(count, one, other));
}

} // namespace corvane
