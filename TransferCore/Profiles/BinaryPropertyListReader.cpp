/*
 * Decodes a binary property list held in memory into a PropertyList tree. read checks the header
 * and the trailer, takes from the trailer the widths and positions that the other methods rely on,
 * and starts at the top object. object looks up a reference in the offset table and decodes by
 * type, while container calls object again for its children. File offsets, counts and references
 * are treated as untrusted numbers: they are checked before use, and a failed check throws
 * PropertyListError. Depth, a shared budget and the onPath_ marks keep the recursion bounded.
 */
#include "TransferCore/Profiles/BinaryPropertyListReader.h"

#include <unicode/unistr.h>

#include <bit>
#include <cstring>
#include <limits>

namespace corvane {
namespace {

constexpr std::string_view magic = "bplist00";
constexpr std::size_t headerSize = magic.size();
constexpr std::size_t trailerSize = 32;

// What one decoded value costs against the budget, besides its text or data bytes: about its size in memory.
constexpr std::uint64_t valueCost = 64;

[[noreturn]] void fail(const std::string &description)
{
    throw PropertyListError(description);
}

// Serves one decode: read must fill the widths, the table position and onPath_ before object can
// run, and the budget is not renewed.
class Reader {
public:
    explicit Reader(std::string_view data) : data_(data)
    {
        // Decoded content may exceed the file (shared objects decode once per use), but only boundedly.
        budget_ = 32 * static_cast<std::uint64_t>(data.size()) + 65536;
    }

    PropertyList read()
    {
        // The least size is 8 + 1 + 32 = 41 bytes. Testing it first keeps the subtraction of the
        // trailer size below from wrapping.
        if (data_.size() < headerSize + 1 + trailerSize || data_.substr(0, headerSize) != magic)
            fail("not a binary property list");
        const std::size_t trailer = data_.size() - trailerSize;
        offsetSize_ = byte(trailer + 6);
        refSize_ = byte(trailer + 7);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8)
            fail("the binary property list has an impossible trailer");
        objectCount_ = bigEndian(trailer + 8, 8);
        const std::uint64_t top = bigEndian(trailer + 16, 8);
        objectsEnd_ = bigEndian(trailer + 24, 8);
        // The table must lie between the objects and the trailer. The count is tested by division
        // because a product with a huge count could overflow: with the trailer at 68, the table at
        // 60 and one-byte offsets, at most 8 objects fit. This also limits the size of onPath_.
        if (objectsEnd_ <= headerSize || objectsEnd_ > trailer || objectCount_ == 0 ||
            objectCount_ > (trailer - objectsEnd_) / offsetSize_ || top >= objectCount_)
            fail("the binary property list has an impossible trailer");
        onPath_.assign(static_cast<std::size_t>(objectCount_), false);
        return object(top, 0);
    }

private:
    std::uint8_t byte(std::uint64_t offset) const
    {
        if (offset >= data_.size())
            fail("the binary property list is cut short");
        return static_cast<std::uint8_t>(data_[static_cast<std::size_t>(offset)]);
    }

    std::uint64_t bigEndian(std::uint64_t offset, std::size_t width) const
    {
        // Testing offset first makes the subtraction valid, and comparing width with the rest
        // avoids a sum that could wrap. The bytes 0x01 0x02 then read as 258.
        if (offset > data_.size() || width > data_.size() - offset)
            fail("the binary property list is cut short");
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value = (value << 8) | static_cast<std::uint8_t>(data_[static_cast<std::size_t>(offset) + i]);
        return value;
    }

    void spend(std::uint64_t units)
    {
        // The test comes before the subtraction because budget_ is unsigned and would wrap.
        // Nothing is ever given back, so the limit covers the whole decode: a 100-byte file starts
        // with 68,736 units, enough for 1,074 values without content.
        if (units > budget_)
            fail("the property list holds more than its size allows");
        budget_ -= units;
    }

    // How many `unit`-byte items fit between `cursor` and the end of the object area.
    std::uint64_t room(std::uint64_t cursor, std::uint64_t unit) const
    {
        return cursor >= objectsEnd_ ? 0 : (objectsEnd_ - cursor) / unit;
    }

    // The item count of a data, string or container object; moves `cursor` past an extended count.
    std::uint64_t count(std::uint8_t info, std::uint64_t &cursor) const
    {
        // Counts up to 14 sit in the marker itself; 15 means that an integer with its own marker
        // follows. For 0x11 0x01 0x00 the width is 2, the count is 256, and cursor moves on by 3.
        if (info != 0x0F)
            return info;
        const std::uint8_t marker = byte(cursor);
        if ((marker >> 4) != 0x1 || (marker & 0x0F) > 3)
            fail("an object has a malformed length");
        const std::size_t width = std::size_t{1} << (marker & 0x0F);
        const std::uint64_t value = bigEndian(cursor + 1, width);
        cursor += 1 + width;
        return value;
    }

    std::uint64_t checkedCount(std::uint8_t info, std::uint64_t &cursor, std::uint64_t unit) const
    {
        // count has to run first, since it may move cursor and room must measure from where the
        // items really begin. Once this check has passed, items times unit cannot overflow and the
        // items lie inside the object area.
        const std::uint64_t items = count(info, cursor);
        if (items > room(cursor, unit))
            fail("an object runs past the end of the object data");
        return items;
    }

    std::int64_t integer(std::uint8_t info, std::uint64_t cursor) const
    {
        if (info == 4) { // 16 bytes: CF writes these only for unsigned values above the signed range
            // The value has to fit a signed 64-bit result, so the upper eight bytes must be zero
            // and the lower eight at most INT64_MAX.
            if (bigEndian(cursor, 8) != 0 || bigEndian(cursor + 8, 8) > INT64_MAX)
                fail("an integer is out of range");
            return static_cast<std::int64_t>(bigEndian(cursor + 8, 8));
        }
        if (info > 3)
            fail("an integer has an impossible size");
        // info is the power of two of the width: 0 gives one byte and 3 gives eight. A single byte
        // 0xFF is therefore 255, while eight of them are -1.
        const std::size_t width = std::size_t{1} << info;
        // Widths below eight bytes are unsigned; eight bytes are two's complement.
        return static_cast<std::int64_t>(bigEndian(cursor, width));
    }

    double real(std::uint8_t info, std::uint64_t cursor) const
    {
        if (info == 2)
            return std::bit_cast<float>(static_cast<std::uint32_t>(bigEndian(cursor, 4)));
        if (info == 3)
            return std::bit_cast<double>(bigEndian(cursor, 8));
        fail("a real number has an impossible size");
    }

    std::string text(std::uint8_t type, std::uint8_t info, std::uint64_t cursor)
    {
        const std::uint64_t unit = type == 0x5 ? 1 : 2;
        const std::uint64_t items = checkedCount(info, cursor, unit);
        // The content is paid for before any memory is taken for it.
        spend(items * unit);
        const auto start = static_cast<std::size_t>(cursor);
        if (type == 0x5) {
            std::string ascii(data_.substr(start, static_cast<std::size_t>(items)));
            for (const char c : ascii) {
                if (static_cast<unsigned char>(c) > 0x7F)
                    fail("an ASCII string holds a byte above 127");
            }
            return ascii;
        }
        icu::UnicodeString utf16;
        const auto length = static_cast<std::size_t>(items);
        // The units are written straight into the string's own buffer. releaseBuffer must follow
        // before the string is used, as it hands the buffer back and sets the length.
        UChar *buffer = utf16.getBuffer(static_cast<int32_t>(length));
        for (std::size_t i = 0; i < length; ++i)
            buffer[i] = static_cast<UChar>(bigEndian(start + 2 * i, 2));
        utf16.releaseBuffer(static_cast<int32_t>(length));
        std::string result;
        utf16.toUTF8String(result); // a lone surrogate becomes U+FFFD
        return result;
    }

    std::uint64_t reference(std::uint64_t cursor, std::uint64_t index) const
    {
        return bigEndian(cursor + index * refSize_, refSize_);
    }

    PropertyList container(std::uint8_t type, std::uint8_t info, std::uint64_t cursor, int depth)
    {
        // The top object has depth 0. Only containers are tested, so a plain value may sit at
        // depth maxDepth but an array or dictionary may not.
        if (depth >= PropertyList::maxDepth)
            fail("the property list is nested more than " + std::to_string(PropertyList::maxDepth) +
                 " levels deep");
        const bool isDictionary = type == 0xD;
        // A dictionary stores two references for each entry, so its unit is twice as wide.
        const std::uint64_t items = checkedCount(info, cursor, isDictionary ? 2 * refSize_ : refSize_);
        if (!isDictionary) {
            PropertyList::Array array;
            for (std::uint64_t i = 0; i < items; ++i)
                array.push_back(object(reference(cursor, i), depth + 1));
            return PropertyList(std::move(array));
        }
        PropertyList::Dictionary dictionary;
        for (std::uint64_t i = 0; i < items; ++i) {
            PropertyList key = object(reference(cursor, i), depth + 1);
            if (!key.string())
                fail("a dictionary key is not a string");
            // All key references come first, then all values in the same order: with 3 entries,
            // the key at index 1 belongs to the value at index 4.
            PropertyList value = object(reference(cursor, items + i), depth + 1);
            // The string test above guarantees that get_if does not give null. Entries are
            // appended in file order, and repeated keys are not looked for here.
            dictionary.emplace_back(std::move(*std::get_if<std::string>(&key.value())), std::move(value));
        }
        return PropertyList(std::move(dictionary));
    }

    PropertyList object(std::uint64_t ref, int depth)
    {
        if (ref >= objectCount_)
            fail("an object reference lies outside the object table");
        const std::uint64_t offset = bigEndian(objectsEnd_ + ref * offsetSize_, offsetSize_);
        // An object must start after the header and before the offset table, so a reference cannot
        // lead into either.
        if (offset < headerSize || offset >= objectsEnd_)
            fail("an object offset lies outside the object data");
        // Only containers still being decoded are marked. An object used by two siblings is
        // therefore allowed and decoded twice, while one that leads back to itself would recurse
        // without end.
        if (onPath_[static_cast<std::size_t>(ref)])
            fail("an object contains itself");
        // Each use of a shared object is charged again. This stops a small file in which every
        // array names the next one twice, doubling the output at each level.
        spend(valueCost);
        const std::uint8_t marker = byte(offset);
        // The upper half of the marker is the type and the lower half its detail: 0x53 is an ASCII
        // string of 3 characters, and 0xD2 a dictionary of 2 entries.
        const std::uint8_t type = marker >> 4;
        const std::uint8_t info = marker & 0x0F;
        std::uint64_t cursor = offset + 1;
        switch (type) {
        case 0x0:
            // 0x08 is false and 0x09 is true; other markers of this type end in the failure after
            // the switch.
            if (info == 0x8 || info == 0x9)
                return PropertyList(info == 0x9);
            break;
        case 0x1:
            return PropertyList(integer(info, cursor));
        case 0x2:
            return PropertyList(real(info, cursor));
        case 0x3:
            if (info == 0x3)
                return PropertyList(PropertyList::Date{std::bit_cast<double>(bigEndian(cursor, 8))});
            break;
        case 0x4: {
            const std::uint64_t items = checkedCount(info, cursor, 1);
            spend(items);
            return PropertyList(PropertyList::Data{std::string(
                data_.substr(static_cast<std::size_t>(cursor), static_cast<std::size_t>(items)))});
        }
        case 0x5:
        case 0x6:
            return PropertyList(text(type, info, cursor));
        case 0x8: // a keyed archiver's object reference, kept as its number
            // The detail is the width less one, so 0x81 is followed by a two-byte number.
            if (info < 8)
                return PropertyList(static_cast<std::int64_t>(bigEndian(cursor, info + 1u)));
            fail("an object reference number is out of range");
        case 0xA:
        case 0xC: // a set reads as an array
        case 0xD: {
            // The mark has to be cleared after the container, or a second use elsewhere would look
            // like a cycle. If container throws, the mark stays set, which does no harm because
            // the Reader is dropped with the failed call.
            onPath_[static_cast<std::size_t>(ref)] = true;
            PropertyList result = container(type, info, cursor, depth);
            onPath_[static_cast<std::size_t>(ref)] = false;
            return result;
        }
        default:
            break;
        }
        // The message gives the whole marker in decimal, so 0x70 reads as 112.
        fail("the property list holds an object of unknown type " + std::to_string(marker));
    }

    std::string_view data_;
    std::size_t offsetSize_ = 0;
    std::size_t refSize_ = 0;
    std::uint64_t objectCount_ = 0;
    std::uint64_t objectsEnd_ = 0; // where the offset table begins
    std::uint64_t budget_ = 0;
    std::vector<bool> onPath_; // objects being decoded on the way down from the top object
};

} // namespace

// A new Reader for each call means that budget and marks start fresh. Text and data are copied
// into the result, so data needs to live only until the call returns.
PropertyList readBinaryPropertyList(std::string_view data)
{
    return Reader(data).read();
}

} // namespace corvane
