#include "TransferCore/FileTools/TextWindowDecoder.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstddef>

namespace corvane {
namespace {

// The most bytes a window may start into a character: every encoding of interest has characters of at most
// four bytes.
constexpr std::size_t largestSkip = 3;

bool sameEncoding(std::string_view name, const char *other)
{
    return ucnv_compareNames(std::string(name).c_str(), other) == 0;
}

// Windows code page 1250 leaves these bytes undefined; ICU's table reads them as the C1 controls of the
// same numbers, which would pass a file of another code page off as text.
bool holdsUndefinedBytes(std::span<const std::uint8_t> bytes, std::string_view encoding)
{
    if (!sameEncoding(encoding, "windows-1250"))
        return false;
    return std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) {
        return byte == 0x81 || byte == 0x83 || byte == 0x88 || byte == 0x90 || byte == 0x98;
    });
}

} // namespace

void TextWindowDecoder::ConverterCloser::operator()(UConverter *converter) const
{
    ucnv_close(converter);
}

TextWindowDecoder::TextWindowDecoder(std::string_view encoding) : encoding_(encoding)
{
    isUtf8_ = sameEncoding(encoding_, "UTF-8");
    if (isUtf8_)
        return;
    chosen_ = openStrict(encoding_.c_str());
    fallback_ = openStrict("UTF-8");
}

TextWindowDecoder::Converter TextWindowDecoder::openStrict(const char *name)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name, &status));
    if (U_FAILURE(status))
        return Converter();
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    return U_SUCCESS(status) ? std::move(converter) : Converter();
}

TextWindowDecoder::~TextWindowDecoder() = default;

std::u16string_view TextWindowDecoder::decode(std::span<const std::uint8_t> window, bool startsFile)
{
    if (isUtf8_) {
        text_ = decodeUtf8Leniently(window);
        return text_;
    }
    if (startsFile && chosen_)
        window = takeByteOrderMark(window);
    if ((chosen_ && decodeStrictly(chosen_.get(), window, startsFile)) ||
        (fallback_ && decodeStrictly(fallback_.get(), window, startsFile)))
        return text_;
    decodeLatin1(window);
    return text_;
}

std::span<const std::uint8_t> TextWindowDecoder::takeByteOrderMark(std::span<const std::uint8_t> window)
{
    // A later window has no mark of its own and would be read in the converter's default byte order: the
    // whole file takes the order of the mark at its start.
    const char *family = sameEncoding(encoding_, "UTF-16")   ? "UTF-16"
                         : sameEncoding(encoding_, "UTF-32") ? "UTF-32"
                                                             : nullptr;
    if (family == nullptr)
        return window;
    UErrorCode status = U_ZERO_ERROR;
    int32_t markLength = 0;
    const char *marked =
        ucnv_detectUnicodeSignature(reinterpret_cast<const char *>(window.data()),
                                    static_cast<int32_t>(window.size()), &markLength, &status);
    if (U_FAILURE(status) || marked == nullptr || !std::string_view(marked).starts_with(family))
        return window;
    Converter ordered = openStrict(marked);
    if (!ordered)
        return window;
    chosen_ = std::move(ordered);
    return window.subspan(static_cast<std::size_t>(markLength));
}

bool TextWindowDecoder::decodeStrictly(UConverter *converter, std::span<const std::uint8_t> bytes,
                                       bool startsFile)
{
    const std::size_t skips = startsFile ? 0 : std::min(largestSkip, bytes.size());
    for (std::size_t skip = 0; skip <= skips; ++skip) {
        ucnv_reset(converter);
        const char *source = reinterpret_cast<const char *>(bytes.data() + skip);
        const char *const sourceLimit = reinterpret_cast<const char *>(bytes.data() + bytes.size());
        text_.resize(bytes.size() + 16);
        std::size_t written = 0;
        UErrorCode status = U_ZERO_ERROR;
        for (;;) {
            UChar *target = reinterpret_cast<UChar *>(text_.data()) + written;
            UChar *const targetLimit = reinterpret_cast<UChar *>(text_.data()) + text_.size();
            status = U_ZERO_ERROR;
            // Not flushed: a character cut at the end waits in the converter and is dropped; the next window
            // holds it whole.
            ucnv_toUnicode(converter, &target, targetLimit, &source, sourceLimit, nullptr, false, &status);
            written = static_cast<std::size_t>(target - reinterpret_cast<UChar *>(text_.data()));
            if (status != U_BUFFER_OVERFLOW_ERROR)
                break;
            text_.resize(text_.size() * 2);
        }
        if (U_SUCCESS(status)) {
            text_.resize(written);
            return true;
        }
        // Past the window's first character, starting later cannot mend it.
        if (source - reinterpret_cast<const char *>(bytes.data()) >
            static_cast<std::ptrdiff_t>(largestSkip + 4))
            break;
    }
    return false;
}

std::u16string TextWindowDecoder::decodeUtf8Leniently(std::span<const std::uint8_t> bytes)
{
    // Each UTF-8 byte gives at most one UTF-16 unit.
    std::u16string text(bytes.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar *>(text.data()), static_cast<int32_t>(text.size()), &length,
                         reinterpret_cast<const char *>(bytes.data()), static_cast<int32_t>(bytes.size()),
                         0xFFFD, nullptr, &status);
    text.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return text;
}

std::optional<std::u16string> TextWindowDecoder::decodeWhole(std::span<const std::uint8_t> bytes,
                                                             std::string_view encoding)
{
    const Converter converter = openStrict(std::string(encoding).c_str());
    if (!converter || holdsUndefinedBytes(bytes, encoding))
        return std::nullopt;
    // No encoding offered makes more UTF-16 units than bytes; one that does is asked again at its length.
    std::u16string text(bytes.size() + 1, u'\0');
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        // Flushed: a character cut off at the end is a failure like any invalid sequence.
        const int32_t length = ucnv_toUChars(
            converter.get(), reinterpret_cast<UChar *>(text.data()), static_cast<int32_t>(text.size()),
            reinterpret_cast<const char *>(bytes.data()), static_cast<int32_t>(bytes.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            ucnv_reset(converter.get());
            text.assign(static_cast<std::size_t>(length) + 1, u'\0');
            continue;
        }
        if (U_FAILURE(status))
            return std::nullopt;
        text.resize(static_cast<std::size_t>(length));
        return text;
    }
}

void TextWindowDecoder::decodeLatin1(std::span<const std::uint8_t> bytes)
{
    text_.assign(bytes.begin(), bytes.end());
}

} // namespace corvane
