#include "TransferCore/Terminal/TerminalPaste.h"

#include "TransferCore/UnicodeText.h"

#include <unicode/utf8.h>

#include <algorithm>

namespace corvane::TerminalPaste {
namespace {

bool isKept(UChar32 scalar)
{
    if (scalar == '\t' || scalar == '\n' || scalar == '\r')
        return true;
    return scalar >= 0x20 && !(scalar >= 0x7F && scalar <= 0x9F);
}

} // namespace

Review review(std::string_view pasted)
{
    Review result;
    std::string cleaned;
    cleaned.reserve(pasted.size());
    int32_t index = 0;
    const auto length = static_cast<int32_t>(pasted.size());
    while (index < length) {
        UChar32 scalar;
        U8_NEXT_OR_FFFD(reinterpret_cast<const uint8_t *>(pasted.data()), index, length, scalar);
        if (!isKept(scalar)) {
            result.removedControls = true;
            continue;
        }
        appendUtf8(cleaned, static_cast<char32_t>(scalar));
    }

    // CR LF becomes one CR, then every other LF a CR: the key press that ends a line. (ASCII bytes never
    // occur inside a longer UTF-8 sequence, so this can work byte by byte.)
    result.text.reserve(cleaned.size());
    for (std::size_t at = 0; at < cleaned.size(); ++at) {
        if (cleaned[at] == '\r' && at + 1 < cleaned.size() && cleaned[at + 1] == '\n')
            ++at;
        result.text.push_back(cleaned[at] == '\n' ? '\r' : cleaned[at]);
    }
    const auto returns = std::count(result.text.begin(), result.text.end(), '\r');
    result.lineCount = static_cast<std::int64_t>(returns) + 1;
    result.needsConfirmation = returns > 0;
    return result;
}

Bytes payload(const Review &review, Bracketed bracketed)
{
    const std::string bytes =
        bracketed == Bracketed::yes ? "\x1b[200~" + review.text + "\x1b[201~" : review.text;
    return Bytes(bytes.begin(), bytes.end());
}

} // namespace corvane::TerminalPaste
