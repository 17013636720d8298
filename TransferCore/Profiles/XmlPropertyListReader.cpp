/*
 * Turns XML property-list text into a PropertyList by parsing it to a document tree and walking
 * that tree. The walk picks a converter by element name and recurses for arrays and dictionaries,
 * passing the depth down so that nesting stays bounded. Faults found on the way leave through one
 * helper that throws, so a caller gets a complete value or an exception and no partial result.
 */
#include "TransferCore/Profiles/XmlPropertyListReader.h"

#include "TransferCore/UnicodeText.h"

#include <openssl/evp.h>
#include <pugixml.hpp>

#include <charconv>
#include <chrono>
#include <memory>

namespace corvane {
namespace {

// Being [[noreturn]], it lets value-returning functions below end in a call to it without a
// return.
[[noreturn]] void fail(const std::string &description)
{
    throw PropertyListError(description);
}

bool isBlank(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The character data of a leaf element (text and CDATA); an element inside it is a fault.
std::string leafText(const pugi::xml_node &element)
{
    std::string text;
    for (const pugi::xml_node &child : element.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
        else if (child.type() == pugi::node_element)
            fail(std::string("<") + element.name() + "> holds an element");
    }
    return text;
}

// The element children of a container; text other than white space between them is a fault.
std::vector<pugi::xml_node> elementChildren(const pugi::xml_node &element)
{
    std::vector<pugi::xml_node> children;
    for (const pugi::xml_node &child : element.children()) {
        if (child.type() == pugi::node_element)
            children.push_back(child);
        else if ((child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) &&
                 !isBlank(child.value()))
            fail(std::string("<") + element.name() + "> holds text where a value belongs");
    }
    return children;
}

std::int64_t integer(const std::string &text)
{
    if (auto value = parseInteger(trimmed(text, Trim::whiteSpaceAndLineBreaks)))
        return *value;
    fail("\"" + text + "\" is not an integer");
}

double real(const std::string &text)
{
    const std::string_view number = trimmed(text, Trim::whiteSpaceAndLineBreaks);
    double value = 0;
    // from_chars ignores the locale and stops at the first character it can't use, so the end is
    // compared too: "1.5x" stops at "x" and is refused. "1e999" is refused as out of range.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (number.empty() || error != std::errc() || end != number.data() + number.size())
        fail("\"" + text + "\" is not a real number");
    return value;
}

// "YYYY-MM-DDTHH:MM:SSZ", the one date form of XML property lists.
PropertyList::Date date(const std::string &text)
{
    const auto digits = [&](std::size_t at, std::size_t count) -> int {
        int value = 0;
        const auto [end, error] = std::from_chars(text.data() + at, text.data() + at + count, value);
        // from_chars takes a minus sign, so without the sign check "-5" would pass as a two-digit
        // field.
        if (error != std::errc() || end != text.data() + at + count || text[at] == '-' || text[at] == '+')
            fail("\"" + text + "\" is not a date");
        return value;
    };
    // The length is tested first: it keeps these indexes, and the fixed positions read by
    // `digits`, inside the text.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        fail("\"" + text + "\" is not a date");
    using namespace std::chrono;
    const year_month_day calendarDay{year(digits(0, 4)), month(static_cast<unsigned>(digits(5, 2))),
                                     std::chrono::day(static_cast<unsigned>(digits(8, 2)))};
    const int hours = digits(11, 2);
    const int minutes = digits(14, 2);
    const int secondsPart = digits(17, 2);
    // ok() refuses days the calendar does not have, such as 2023-02-29. A seconds field of 60 is
    // refused too.
    if (!calendarDay.ok() || hours > 23 || minutes > 59 || secondsPart > 59)
        fail("\"" + text + "\" is not a date");
    const auto since1970 =
        sys_days(calendarDay).time_since_epoch() + hours * 1h + minutes * 1min + secondsPart * 1s;
    // 978307200 is the number of seconds from 1970 to the start of 2001 in UTC.
    // "2001-01-02T00:00:01Z" is 978393601 from 1970 and so gives 86401; dates before 2001 give
    // negative numbers.
    const auto since2001 = duration_cast<seconds>(since1970).count() - 978307200;
    return PropertyList::Date{static_cast<double>(since2001)};
}

PropertyList::Data data(const std::string &text)
{
    struct ContextFree {
        void operator()(EVP_ENCODE_CTX *context) const { EVP_ENCODE_CTX_free(context); }
    };
    std::unique_ptr<EVP_ENCODE_CTX, ContextFree> context(EVP_ENCODE_CTX_new());
    if (!context)
        fail("out of memory decoding <data>");
    EVP_DecodeInit(context.get());
    // Four characters decode to at most three bytes; the 80 more cover the remainder that the
    // division drops.
    std::string bytes(text.size() / 4 * 3 + 80, '\0');
    int written = 0;
    int last = 0;
    const auto input = reinterpret_cast<const unsigned char *>(text.data());
    auto *output = reinterpret_cast<unsigned char *>(bytes.data());
    // Only a negative result is an error, since EVP_DecodeUpdate returns 0 when it has reached the
    // end of the data, as after padding. EVP_DecodeFinal refuses an incomplete last group.
    if (EVP_DecodeUpdate(context.get(), output, &written, input, static_cast<int>(text.size())) < 0 ||
        EVP_DecodeFinal(context.get(), output + written, &last) < 0)
        fail("<data> is not Base64");
    bytes.resize(static_cast<std::size_t>(written + last));
    return PropertyList::Data{std::move(bytes)};
}

PropertyList value(const pugi::xml_node &element, int depth);

PropertyList container(const pugi::xml_node &element, int depth)
{
    // The outermost container has depth 0, so exactly maxDepth containers may be nested. The check
    // comes before the recursion and so also bounds the stack.
    if (depth >= PropertyList::maxDepth)
        fail("the property list is nested more than " + std::to_string(PropertyList::maxDepth) +
             " levels deep");
    const std::vector<pugi::xml_node> children = elementChildren(element);
    if (std::string_view(element.name()) == "array") {
        PropertyList::Array array;
        for (const pugi::xml_node &child : children)
            array.push_back(value(child, depth + 1));
        return PropertyList(std::move(array));
    }
    PropertyList::Dictionary dictionary;
    for (std::size_t i = 0; i < children.size(); i += 2) {
        // The second test catches a last key without a value: with three children, i is 2 and i +
        // 1 equals the count. It has to come before children[i + 1] is read.
        if (std::string_view(children[i].name()) != "key" || i + 1 == children.size())
            fail("a <dict> member is not a <key> followed by a value");
        // Members are appended, so file order is kept, and so is a repeated key.
        dictionary.emplace_back(leafText(children[i]), value(children[i + 1], depth + 1));
    }
    return PropertyList(std::move(dictionary));
}

PropertyList value(const pugi::xml_node &element, int depth)
{
    const std::string_view name = element.name();
    if (name == "dict" || name == "array")
        return container(element, depth);
    if (name == "true" || name == "false") {
        if (!elementChildren(element).empty())
            fail(std::string("<") + element.name() + "> holds an element");
        return PropertyList(name == "true");
    }
    const std::string text = leafText(element);
    if (name == "string")
        return PropertyList(text);
    if (name == "integer")
        return PropertyList(integer(text));
    if (name == "real")
        return PropertyList(real(text));
    if (name == "date")
        return PropertyList(date(text));
    if (name == "data")
        return PropertyList(data(text));
    fail("<" + std::string(name) + "> is not a property-list value");
}

} // namespace

PropertyList readXmlPropertyList(std::string_view data)
{
    pugi::xml_document document;
    // The default options without document type processing: the declaration is skipped, never interpreted.
    const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata;
    // Blank text is kept in the tree so that a string element of spaces keeps its value; that is
    // why elementChildren has to pass over blanks.
    const pugi::xml_parse_result result = document.load_buffer(data.data(), data.size(), options);
    if (!result)
        fail(std::string(result.description()) + " at byte " + std::to_string(result.offset));
    // pugixml does not check UTF-8 itself. Input in another encoding is converted while loading,
    // so its raw bytes are not tested here.
    if (result.encoding == pugi::encoding_utf8 && !isValidUtf8(data))
        fail("the text is not valid UTF-8");
    const pugi::xml_node root = document.document_element();
    // A document without the plist wrapper is accepted, its root then being the value. Both ways
    // start at depth 0, so the wrapper uses up no level.
    if (std::string_view(root.name()) != "plist")
        return value(root, 0);
    const std::vector<pugi::xml_node> children = elementChildren(root);
    if (children.size() != 1)
        fail("<plist> must hold exactly one value");
    return value(children.front(), 0);
}

} // namespace corvane
