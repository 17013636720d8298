/*
 * Checks PropertyList::read on XML and binary property lists, comparing the result with trees
 * built in memory by value(). The XML input is written out in the tests. Binary input comes either
 * from Python's plistlib, run as a child process, or from binaryList(), which joins raw object
 * bytes so that a single fault can be planted. The same read() takes both encodings and has to
 * tell them apart by their bytes. Malformed, too deeply nested or endlessly multiplying input must
 * end in a PropertyListError.
 */
#include "TransferCore/Profiles/PropertyList.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace corvane {
namespace {

using Array = PropertyList::Array;
using Dictionary = PropertyList::Dictionary;

// The type of the argument decides the kind of value, which is why integers are spelled
// std::int64_t and dates and data use their own types.
PropertyList value(PropertyList::Value v)
{
    return PropertyList(std::move(v));
}

TEST(XmlPropertyListTest, ReadsEveryKindOfValue)
{
    // Besides one value of each kind, the input has entities, a CDATA section, a string of blanks
    // that must not be trimmed, an integer with spaces around it and base64 split over two lines:
    // "aGVs" and "bG8=" join to "hello".
    const PropertyList list = PropertyList::read(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>text</key><string>a &lt;b&gt; &amp; &#x263A;</string>
  <key>cdata</key><string><![CDATA[<raw>]]></string>
  <key>blank</key><string>  </string>
  <key>numbers</key><array><integer>-42</integer><integer> 7 </integer><real>2.5</real></array>
  <key>flags</key><array><true/><false/></array>
  <key>when</key><date>2001-01-02T00:00:10Z</date>
  <key>bytes</key><data>
    aGVs
    bG8=
  </data>
  <key>text</key><string>later</string>
</dict>
</plist>)");
    // A date counts seconds from the start of 2001 in UTC, so 2 January at 00:00:10 is 86400 + 10
    // = 86410. The key "text" is listed twice because a Dictionary keeps both entries of a
    // repeated key; member() then picks the later one.
    const Dictionary expected{
        {"text", value("a <b> & \u263A")},
        {"cdata", value("<raw>")},
        {"blank", value("  ")},
        {"numbers", value(Array{value(std::int64_t{-42}), value(std::int64_t{7}), value(2.5)})},
        {"flags", value(Array{value(true), value(false)})},
        {"when", value(PropertyList::Date{86410})},
        {"bytes", value(PropertyList::Data{"hello"})},
        {"text", value("later")}};
    EXPECT_EQ(list, value(expected));
    EXPECT_EQ(*list.member("text")->string(), "later"); // the last of a repeated key
}

TEST(XmlPropertyListTest, RefusesMalformedValuesAndDeepNesting)
{
    // The rows include a month 13, a value without a key, a key without a value, a second root
    // value and stray text in an array. In the string row, C3 opens a two-byte UTF-8 sequence that
    // 28 cannot complete.
    for (const char *bad :
         {"<plist><integer>12a</integer></plist>", "<plist><date>2024-13-01T00:00:00Z</date></plist>",
          "<plist><data>@@@</data></plist>", "<plist><dict><string>no key</string></dict></plist>",
          "<plist><dict><key>k</key></dict></plist>", "<plist><unknown/></plist>",
          "<plist><string>a</string><string>b</string></plist>", "<plist><array>text</array></plist>",
          "<plist><string><b/></string></plist>", "<plist><string>\xC3\x28</string></plist>", "",
          "<plist>"}) {
        EXPECT_THROW(PropertyList::read(bad), PropertyListError) << bad;
    }
    const auto nested = [](int depth) {
        std::string text = "<plist>";
        for (int i = 0; i < depth; ++i)
            text += "<array>";
        for (int i = 0; i < depth; ++i)
            text += "</array>";
        return text + "</plist>";
    };
    // The limit is inclusive: maxDepth arrays inside each other are read, one more is refused.
    EXPECT_NO_THROW(PropertyList::read(nested(PropertyList::maxDepth)));
    EXPECT_THROW(PropertyList::read(nested(PropertyList::maxDepth + 1)), PropertyListError);
}

// Writes a binary property list with Python's plistlib (the standard tool) and reads it with ours.
class BinaryPropertyListTest : public testing::Test {
protected:
    // The value is pasted into Python source inside single shell quotes, so it must not contain a
    // single quote itself. Each call overwrites the same file, and the result is empty if Python
    // fails.
    std::string written(const std::string &pythonValue)
    {
        const auto path = folder_ / "value.plist";
        const std::string command = "/usr/bin/python3 -c 'import plistlib,datetime,sys; "
                                    "sys.setrecursionlimit(10000); "
                                    "open(sys.argv[1], \"wb\").write(plistlib.dumps(" +
                                    pythonValue + ", fmt=plistlib.FMT_BINARY, sort_keys=False))' " +
                                    path.string();
        if (std::system(command.c_str()) != 0)
            return {};
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so written() is not called on a
        // machine without this interpreter.
        if (!std::ifstream("/usr/bin/python3"))
            GTEST_SKIP() << "/usr/bin/python3 is needed to write binary property lists";
    }

    test::TempFolder folder_;
};

TEST_F(BinaryPropertyListTest, ReadsWhatPlistlibWrites)
{
    struct Case {
        const char *python;
        PropertyList expected;
    };
    const std::string longText(40, 'x');
    // The integers need different widths in the binary form: 255 fits one byte, 65536 takes four
    // and 2**40 eight. The string of 40 is too long for the count in its marker byte, so the count
    // follows as a separate integer. U+1F680 is stored as a surrogate pair in UTF-16. The data
    // value gives its length because it starts with a NUL.
    const std::vector<Case> cases{
        {"0", value(std::int64_t{0})},
        {"255", value(std::int64_t{255})},
        {"65536", value(std::int64_t{65536})},
        {"2**40", value(std::int64_t{1} << 40)},
        {"-1", value(std::int64_t{-1})},
        {"2**63-1", value(INT64_MAX)},
        {"-2**63", value(INT64_MIN)},
        {"1.5", value(1.5)},
        {"True", value(true)},
        {"\"\"", value("")},
        {"\"x\"*40", value(longText)},
        {"\"caf\\u00e9 \\U0001F680\"", value("caf\u00e9 \U0001F680")},
        {"b\"\\x00\\xff\"", value(PropertyList::Data{std::string("\x00\xff", 2)})},
        {"datetime.datetime(2001,1,1,0,1,0)", value(PropertyList::Date{60})},
        {"[[1,[2]],{}]",
         value(Array{value(Array{value(std::int64_t{1}), value(Array{value(std::int64_t{2})})}),
                     value(Dictionary{})})},
    };
    for (const Case &c : cases) {
        const std::string data = written(c.python);
        ASSERT_FALSE(data.empty()) << c.python;
        EXPECT_EQ(PropertyList::read(data), c.expected) << c.python;
    }
}

TEST_F(BinaryPropertyListTest, ReadsLargeCountsAndSharedValues)
{
    // Each of the 300 keys has its own array and number, which makes more than 256 objects, so
    // references need two bytes. plistlib stores the text "shared" once, and all the arrays refer
    // to it.
    const std::string data = written("{\"k%d\" % i: [\"shared\", i] for i in range(300)}");
    const PropertyList list = PropertyList::read(data);
    ASSERT_EQ(list.dictionary()->size(), 300u);
    EXPECT_EQ(*list.member("k299"), value(Array{value("shared"), value(std::int64_t{299})}));
}

TEST_F(BinaryPropertyListTest, RefusesIntegersBeyondTheSignedRangeAndDeepNesting)
{
    // This is the largest unsigned 64-bit number, which has no signed 64-bit value. It must be
    // refused, not wrapped to -1.
    EXPECT_THROW(PropertyList::read(written("2**64-1")), PropertyListError);
    EXPECT_NO_THROW(PropertyList::read(written("eval(\"[\"*64 + \"]\"*64)")));
    EXPECT_THROW(PropertyList::read(written("eval(\"[\"*65 + \"]\"*65)")), PropertyListError);
}

// A binary property list assembled by hand from object bytes, for the faults no writer makes.
std::string binaryList(const std::vector<std::string> &objects, std::uint64_t top = 0, unsigned refSize = 1,
                       std::uint64_t claimedCount = 0)
{
    std::string data = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const std::string &object : objects) {
        // The offset is noted before the object is added, so the first object lies at 8, right
        // after the header.
        offsets.push_back(data.size());
        data += object;
    }
    const std::uint64_t tableOffset = data.size();
    for (const std::uint64_t offset : offsets) {
        // Offsets are written as two bytes, high byte first, so the objects must stay below 65536
        // bytes in all.
        data += static_cast<char>(offset >> 8);
        data += static_cast<char>(offset & 0xFF);
    }
    const auto bigEndian = [&](std::uint64_t v) {
        for (int shift = 56; shift >= 0; shift -= 8)
            data += static_cast<char>((v >> shift) & 0xFF);
    };
    data += std::string(6, '\0');
    // The width of an offset in the table. It has to match the two bytes per offset written above,
    // or even a sound list would be unreadable.
    data += static_cast<char>(2);
    data += static_cast<char>(refSize);
    // Zero stands for the true number of objects; any other value is written as given, to claim a
    // table that is not there.
    bigEndian(claimedCount ? claimedCount : objects.size());
    bigEndian(top);
    bigEndian(tableOffset);
    return data;
}

TEST(BinaryPropertyListFaultTest, RefusesCyclesAndOutOfRangeReferences)
{
    const std::string text("\x51x", 2);
    // A sound list first: A1 is an array of one, its reference 01 leads to the second object, and
    // 51 is a text of one character. This shows that the builder's output is readable, so the
    // failures below come from the planted faults.
    EXPECT_EQ(PropertyList::read(binaryList({std::string("\xA1\x01", 2), text})), value(Array{value("x")}));
    // An array that holds itself, directly and through another array.
    EXPECT_THROW(PropertyList::read(binaryList({std::string("\xA1\x00", 2)})), PropertyListError);
    EXPECT_THROW(PropertyList::read(binaryList({std::string("\xA1\x01", 2), std::string("\xA1\x00", 2)})),
                 PropertyListError);
    // A reference past the object table, a count past the data, a table larger than the file.
    EXPECT_THROW(PropertyList::read(binaryList({std::string("\xA1\x07", 2)})), PropertyListError);
    // The marker 13 announces an eight-byte count beginning with FF FF, which is far more
    // characters than the data holds.
    EXPECT_THROW(PropertyList::read(binaryList({std::string("\x5F\x13\xFF\xFFxx", 6)})), PropertyListError);
    // A million offsets of two bytes each would need a table of 2,000,000 bytes.
    EXPECT_THROW(PropertyList::read(binaryList({text}, 0, 1, 1'000'000)), PropertyListError);
    // The root is given as object 5 in a list that has one object.
    EXPECT_THROW(PropertyList::read(binaryList({text}, 5)), PropertyListError);
    // A dictionary key that is no string, and an object of no known type.
    EXPECT_THROW(PropertyList::read(binaryList({std::string("\xD1\x01\x01", 3), std::string("\x10\x01", 2)})),
                 PropertyListError);
    EXPECT_THROW(PropertyList::read(binaryList({std::string("\x70", 1)})), PropertyListError);
    // The header alone, with no room for the numbers at the end that locate everything else.
    EXPECT_THROW(PropertyList::read(std::string("bplist00")), PropertyListError);
}

TEST(BinaryPropertyListFaultTest, SharedContainersCannotMultiplyWithoutBound)
{
    // Each level is an array of 14 references to the next level: 14^20 leaves if decoded freely.
    std::vector<std::string> objects;
    // AE is an array of 14, and all its references point to the next object. With 20 levels the
    // nesting stays well below the 64 accepted earlier and there is no cycle, so neither of those
    // checks can stop this list; the total amount of decoding has to be limited too.
    for (int level = 0; level < 20; ++level)
        objects.push_back("\xAE" + std::string(14, static_cast<char>(level + 1)));
    // Object 20, the integer that the references of the last level lead to.
    objects.push_back(std::string("\x10\x01", 2));
    EXPECT_THROW(PropertyList::read(binaryList(objects)), PropertyListError);
}

} // namespace
} // namespace corvane
