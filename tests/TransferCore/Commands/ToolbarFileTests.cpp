// The button bar's document: the exact bytes it is written as, and how strictly it is read.

#include "TransferCore/Commands/ToolbarItem.h"
#include "TransferCore/DecodingError.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace corvane {
namespace {

// The text must be a well-formed identifier, because the parse result is dereferenced without a
// check.
Uuid fixedId(const char *text)
{
    return *Uuid::parse(text);
}

// The suggested bar with the identifiers the golden file holds.
std::vector<ToolbarItem> suggestedWithFixedIds()
{
    std::vector<ToolbarItem> bar = ToolbarFile::suggested();
    for (std::size_t index = 0; index < bar.size(); ++index) {
        // An identifier has 36 characters, 24 in the fixed prefix and 12 hex digits, plus one for
        // the terminating zero.
        char text[37];
        // Counts from 1: index 0 ends in 000000C0DE01 and index 6 in 000000C0DE07. The cast gives
        // %X the unsigned int it expects, as index is a std::size_t.
        std::snprintf(text, sizeof text, "5F0C1A2B-3D4E-4F60-8A7B-%012X", unsigned(0xC0DE00 + index + 1));
        bar[index].id = fixedId(text);
    }
    return bar;
}

// Holds the characters that a JSON writer has to treat with care: slashes, quotes and a two-byte
// UTF-8 letter.
const ToolbarItem jumpButton{fixedId("0A1B2C3D-4E5F-4A6B-9C7D-8E9F0A1B2C3D"),
                             ToolbarItem::Jump{"/srv/www/caf\xC3\xA9 \"new\""}, "folder", "Web / root"};

TEST(ToolbarFileTest, WritesTheGoldenBytes)
{
    EXPECT_EQ(ToolbarFile::encode(suggestedWithFixedIds()), test::readFixture("toolbar/suggested.json"));
    EXPECT_EQ(ToolbarFile::encode({jumpButton}), test::readFixture("toolbar/jump.json"));
    EXPECT_EQ(ToolbarFile::encode({}), test::readFixture("toolbar/empty.json"));
    // Pins the fixture itself, so that a trailing newline added by an editor shows up here and not
    // as a writer error.
    EXPECT_EQ(test::readFixture("toolbar/empty.json"), "[]");
}

TEST(ToolbarFileTest, ReadsWhatItWrites)
{
    // Reads the stored files instead of fresh encoder output, so a mistake made alike in writer
    // and reader cannot cancel itself out.
    EXPECT_EQ(ToolbarFile::decode(test::readFixture("toolbar/suggested.json")), suggestedWithFixedIds());
    EXPECT_EQ(ToolbarFile::decode(test::readFixture("toolbar/jump.json")), std::vector{jumpButton});
    EXPECT_TRUE(ToolbarFile::decode("[]").empty());
}

TEST(ToolbarFileTest, TextThatIsNoUtf8CannotBeWritten)
{
    ToolbarItem broken = jumpButton;
    // The byte 0xFF cannot occur in UTF-8. The result is then empty, and no partial document is
    // returned.
    broken.tooltip = "\xFF";
    EXPECT_FALSE(ToolbarFile::encode({broken}));
}

TEST(ToolbarFileTest, SuggestedBarKeepsItsIdentifiersForTheRun)
{
    const std::vector<ToolbarItem> first = ToolbarFile::suggested();
    // Must come before the loop, which uses the same index for the seven expected commands.
    ASSERT_EQ(first.size(), 7u);
    // Equality covers the identifiers, so a second call may not generate new ones.
    EXPECT_EQ(ToolbarFile::suggested(), first);
    const std::vector<AppCommand> commands{AppCommand::copy,       AppCommand::move,
                                           AppCommand::newFolder,  AppCommand::remove,
                                           AppCommand::findFiles,  AppCommand::compareDirectories,
                                           AppCommand::synchronise};
    for (std::size_t index = 0; index < first.size(); ++index) {
        // std::get throws if the button is a jump, so this line also checks the kind of action.
        EXPECT_EQ(std::get<ToolbarItem::Command>(first[index].action).command, commands[index]);
        // Comparing with earlier buttons only covers each pair once.
        for (std::size_t other = 0; other < index; ++other)
            EXPECT_NE(first[index].id, first[other].id);
    }
}

// Documents written by hand: each must read as the button after it, or be refused.
struct Document {
    const char *name;
    // A borrowed pointer. The texts passed with c_str() are therefore named constants at namespace
    // scope, which live until the program ends; a temporary string would be gone before the test
    // runs.
    const char *text;
};

const char *const idText = "0A1B2C3D-4E5F-4A6B-9C7D-8E9F0A1B2C3D";

// One button object, members in an order of their own.
std::string element(const std::string &action, const std::string &id = idText)
{
    // The action is pasted in as raw JSON, which lets callers supply malformed ones, while the
    // identifier is put in quotes. The members stand in a different order from lowerCaseId's peers
    // such as extraMembers, so reading cannot depend on order.
    return R"({"tooltip":"T","symbolName":"s","action":)" + action + R"(,"id":")" + id + R"("})";
}

std::string button(const std::string &action, const std::string &id = idText)
{
    return "[" + element(action, id) + "]";
}

class ReadableDocumentTest : public testing::TestWithParam<std::pair<Document, ToolbarItem::Action>> {};

TEST_P(ReadableDocumentTest, IsRead)
{
    const auto &[document, action] = GetParam();
    std::vector<ToolbarItem> read;
    ASSERT_NO_THROW(read = ToolbarFile::decode(document.text)) << document.text;
    ASSERT_EQ(read.size(), 1u);
    // All rows share this identifier, and the lower-case row has to compare equal to its
    // upper-case form.
    EXPECT_EQ(read[0].id, fixedId(idText));
    EXPECT_EQ(read[0].action, action);
    EXPECT_EQ(read[0].symbolName, "s");
    EXPECT_EQ(read[0].tooltip, "T");
}

const std::string lowerCaseId =
    button(R"({"command":{"_0":"copy"}})", "0a1b2c3d-4e5f-4a6b-9c7d-8e9f0a1b2c3d");
// Unknown members appear beside the button's own, inside the command and next to the command in
// the action. The last is the delicate one: "other" must not count as a second kind of action.
const std::string extraMembers =
    R"([{"id":"0A1B2C3D-4E5F-4A6B-9C7D-8E9F0A1B2C3D","note":1,"tooltip":"T","symbolName":"s",)"
    R"("action":{"command":{"_0":"copy","_1":"x"},"other":{}}}])";
const std::string storedDelete = button(R"({"command":{"_0":"delete"}})");
const std::string emptyPath = button(R"({"jump":{"path":""}})");
const std::string plainSlashes = button(R"({"jump":{"path":"/a/b"}})");
// The raw string keeps the backslashes, so the reader sees \/ and has to turn it into a plain
// slash.
const std::string escapedSlashes = button(R"({"jump":{"path":"\/a\/b"}})");

INSTANTIATE_TEST_SUITE_P(
    Documents, ReadableDocumentTest,
    testing::Values(std::pair{Document{"LowerCaseIdentifier", lowerCaseId.c_str()},
                              ToolbarItem::Action{ToolbarItem::Command{AppCommand::copy}}},
                    std::pair{Document{"UnknownMembersAtEveryLevel", extraMembers.c_str()},
                              ToolbarItem::Action{ToolbarItem::Command{AppCommand::copy}}},
                    std::pair{Document{"DeleteCommand", storedDelete.c_str()},
                              ToolbarItem::Action{ToolbarItem::Command{AppCommand::remove}}},
                    std::pair{Document{"EmptyPath", emptyPath.c_str()},
                              ToolbarItem::Action{ToolbarItem::Jump{""}}},
                    std::pair{Document{"PlainSlashes", plainSlashes.c_str()},
                              ToolbarItem::Action{ToolbarItem::Jump{"/a/b"}}},
                    std::pair{Document{"EscapedSlashes", escapedSlashes.c_str()},
                              ToolbarItem::Action{ToolbarItem::Jump{"/a/b"}}}),
    [](const auto &info) { return std::string(info.param.first.name); });

class RefusedDocumentTest : public testing::TestWithParam<Document> {};

// Refusal is by exception, so a caller gets no list at all, not even the buttons that were read
// before the bad one.
TEST_P(RefusedDocumentTest, IsRefusedWhole)
{
    EXPECT_THROW(ToolbarFile::decode(GetParam().text), DecodingError) << GetParam().text;
}

// An action needs exactly one known kind. Here there are two, and in the next document none, since
// "open" is not a kind.
const std::string bothKinds = button(R"({"command":{"_0":"copy"},"jump":{"path":"/"}})");
const std::string neitherKind = button(R"({"open":{"_0":"copy"}})");
// The good button comes first to show that it does not survive the bad one. This is stricter than
// StoredOverrides::decode, which drops an unknown command and keeps the rest.
const std::string unknownCommand =
    "[" + element(R"({"command":{"_0":"copy"}})") + "," + element(R"({"command":{"_0":"formatDisk"}})") + "]";
const std::string commandAsText = button(R"({"command":"copy"})");
const std::string commandWithoutName = button(R"({"command":{"name":"copy"}})");
const std::string pathAsNumber = button(R"({"jump":{"path":7}})");
const std::string jumpWithoutPath = button(R"({"jump":{}})");
const std::string notAnId = button(R"({"command":{"_0":"copy"}})", "not-an-id");
const std::string caseOfCommand = button(R"({"command":{"_0":"Copy"}})");
// The array is complete before the x, so the reader has to look past its end to refuse this.
const std::string trailingText = button(R"({"command":{"_0":"copy"}})") + "x";

INSTANTIATE_TEST_SUITE_P(
    Documents, RefusedDocumentTest,
    testing::Values(
        Document{"NotJson", "toolbar"}, Document{"Empty", ""}, Document{"AnObject", R"({"items":[]})"},
        Document{"ElementNotAnObject", "[1]"},
        Document{"WithoutTooltip", R"([{"id":"0A1B2C3D-4E5F-4A6B-9C7D-8E9F0A1B2C3D","symbolName":"s",)"
                                   R"("action":{"command":{"_0":"copy"}}}])"},
        Document{"SymbolAsNumber",
                 R"([{"id":"0A1B2C3D-4E5F-4A6B-9C7D-8E9F0A1B2C3D","symbolName":1,"tooltip":"T",)"
                 R"("action":{"command":{"_0":"copy"}}}])"},
        Document{"BothKinds", bothKinds.c_str()}, Document{"NeitherKind", neitherKind.c_str()},
        Document{"UnknownCommandAfterAGoodButton", unknownCommand.c_str()},
        Document{"CommandAsText", commandAsText.c_str()},
        Document{"CommandWithoutName", commandWithoutName.c_str()},
        Document{"CommandNameInAnotherCase", caseOfCommand.c_str()},
        Document{"PathAsNumber", pathAsNumber.c_str()}, Document{"JumpWithoutPath", jumpWithoutPath.c_str()},
        Document{"NotAnIdentifier", notAnId.c_str()}, Document{"TextAfterTheArray", trailingText.c_str()},
        Document{"InvalidUtf8", "[{\"id\":\"\xFF\"}]"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ToolbarFileTest, BothKindsAreRefusedWithTheReadersOwnWords)
{
    try {
        ToolbarFile::decode(bothKinds);
        // Reached only if decode returns, and it ends the test as a failure.
        FAIL() << "read";
    } catch (const DecodingError &error) {
        // The string_view compares the characters of what() and not its address.
        EXPECT_EQ(std::string_view(error.what()), ToolbarFile::wrongKindCount);
    }
}

} // namespace
} // namespace corvane
