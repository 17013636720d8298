#include "SFTPAdapter/ServerText.h"

#include "TransferCore/UnicodeText.h"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace corvane {
namespace {

icu::UnicodeString withControlsAsSpaces(const icu::UnicodeString &text)
{
    icu::UnicodeString cleaned;
    for (int32_t index = 0; index < text.length();) {
        const UChar32 scalar = text.char32At(index);
        index = text.moveIndex32(index, 1);
        if (scalar != U'\n' && isControlCharacter(static_cast<char32_t>(scalar)))
            cleaned.append(static_cast<UChar>(u' '));
        else
            cleaned.append(scalar);
    }
    return cleaned;
}

icu::UnicodeString firstGraphemes(const icu::UnicodeString &text, std::size_t count)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks)
        return text;
    breaks->setText(text);
    int32_t end = breaks->first();
    for (std::size_t taken = 0; taken < count; ++taken) {
        const int32_t next = breaks->next();
        if (next == icu::BreakIterator::DONE)
            return text;
        end = next;
    }
    return text.tempSubString(0, end);
}

std::string toUtf8(const icu::UnicodeString &text)
{
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

} // namespace

std::string displaySafe(std::string_view text)
{
    return toUtf8(withControlsAsSpaces(icu::UnicodeString::fromUTF8(text)));
}

std::string readServerText(std::string_view bytes, std::size_t maxBytes, std::size_t maxCharacters)
{
    const icu::UnicodeString decoded = icu::UnicodeString::fromUTF8(bytes.substr(0, maxBytes));
    return toUtf8(firstGraphemes(withControlsAsSpaces(decoded), maxCharacters));
}

} // namespace corvane
