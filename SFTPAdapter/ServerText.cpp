#include "SFTPAdapter/ServerText.h"

#include "TransferCore/Profiles/ImportText.h"
#include "TransferCore/UnicodeText.h"

#include <unicode/utf8.h>

namespace corvane {

std::string displaySafe(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t index = 0; index < length;) {
        const int32_t start = index;
        UChar32 scalar = 0;
        U8_NEXT(bytes, index, length, scalar);
        if (scalar == U'\n' || (scalar >= 0 && !isControlCharacter(static_cast<char32_t>(scalar))))
            shown.append(
                text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(index - start)));
        else if (scalar < 0)
            shown.append("\xEF\xBF\xBD");
        else
            shown.push_back(' ');
    }
    return shown;
}

std::string readServerText(std::string_view bytes, std::size_t maxBytes, std::size_t maxCharacters)
{
    const std::string cleaned = displaySafe(ImportText::decodeLossy(bytes.substr(0, maxBytes)));
    const auto characters = ImportText::characters(cleaned);
    if (characters.size() <= maxCharacters)
        return cleaned;
    if (maxCharacters == 0)
        return {};
    const std::string_view last = characters[maxCharacters - 1];
    return cleaned.substr(0, static_cast<std::size_t>(last.data() + last.size() - cleaned.data()));
}

} // namespace corvane
