/*
 * Checks the path from command-line arguments to a saved server: parsing the arguments, reading
 * the list of servers from the database, choosing one by name or id, and the text and exit code a
 * command gives. Helpers save profiles into a temporary database and run a command in-process with
 * its two streams captured in strings. The tests also pin that reading neither creates nor changes
 * the database file, and that bad files are refused before the database matters.
 */
#include "Corvane/App/AppDatabase.h"
#include "Corvane/Automation/AutomationCommand.h"
#include "Corvane/Automation/ServerList.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QTextStream>

namespace corvane {
namespace {

using test::readFile;
using test::TempFolder;

// Each call draws a new id, so two profiles with the same name stay distinct.
ConnectionProfile profile(std::string name, std::string host, TransferProtocol protocol, int port = 2222)
{
    return ConnectionProfile({.id = Uuid::random(),
                              .name = std::move(name),
                              .endpoint = Endpoint{std::move(host), port, protocol},
                              .username = "deploy",
                              .remotePath = "/srv"});
}

// Saves the profiles, in this order, into a database made as the application makes it.
void saveProfiles(const std::filesystem::path &database, const std::vector<ConnectionProfile> &profiles)
{
    std::filesystem::create_directories(database.parent_path());
    std::optional<AppDatabase> opened = AppDatabase::open(database, std::nullopt);
    ASSERT_TRUE(opened);
    // The tests read this same path again later, so a database opened elsewhere must fail here.
    ASSERT_EQ(opened->path, database);
    // Saving order matters, as it decides the order of servers with equal names. The database
    // object is destroyed on return, before a test reads the file.
    for (const ConnectionProfile &saved : profiles)
        opened->profiles->saveProfile(saved);
}

// What one command left behind: its exit code and the text of its output and error streams.
struct CommandRun {
    int code;
    QString out;
    QString err;
};

// Runs the command inside the test process, so its exit code and both texts can be compared
// without starting the binary.
CommandRun run(const AutomationCommand &command, const std::filesystem::path &database)
{
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    AutomationSetup setup{database, QString(), [] { return false; }, 0};
    const int code = runAutomationCommand(command, setup, outStream, errStream);
    return {code, out, err};
}

AutomationCommand listServers()
{
    // The folder given to parse() resolves relative file paths. This command takes none, so "/"
    // has no effect.
    return AutomationCommand::parse({QStringLiteral("list-servers")}, QStringLiteral("/"));
}

class ServerListTest : public testing::Test {
protected:
    test::TestApplication application;
    TempFolder folder;
    // Neither the file nor its parent folder exists when a test starts, which the missing-database
    // test relies on.
    std::filesystem::path database = folder / "Corvane" / "corvane.sqlite";
};

TEST_F(ServerListTest, ListsByNameWithNumbersByValueAndKeepsTheStoreOrderOfEqualNames)
{
    const auto second = profile("Twin", "b.example", TransferProtocol::sftp);
    const auto first = profile("Twin", "a.example", TransferProtocol::ftp);
    const auto ten = profile("build 10", "ten.example", TransferProtocol::ftpsImplicit);
    // This port is set apart from the default so that the search for "990" at the end of the test
    // means something.
    const auto two = profile("Build 2", "two.example", TransferProtocol::ftpsExplicit, 990);
    const auto copy = profile("copy", "scp.example", TransferProtocol::scp);
    // The store orders by sort_order (saving order): the first Twin saved is listed first.
    saveProfiles(database, {first, ten, second, two, copy});

    const std::vector<ServerEntry> entries = loadServerList(database);
    // Case is ignored and digits compare as numbers: "Build 2" comes before "build 10", though
    // plain text order would put the "1" first. The two Twins keep their saving order.
    const std::vector<ServerEntry> expected{
        {two.id(), "Build 2", "FTPS explicit \u00B7 two.example"},
        {ten.id(), "build 10", "FTPS implicit \u00B7 ten.example"},
        {copy.id(), "copy", "SCP (runs commands) \u00B7 scp.example"},
        {first.id(), "Twin", "FTP (not encrypted) \u00B7 a.example"},
        {second.id(), "Twin", "SFTP \u00B7 b.example"},
    };
    EXPECT_EQ(entries, expected);

    const CommandRun listed = run(listServers(), database);
    EXPECT_EQ(listed.code, 0);
    EXPECT_TRUE(listed.err.isEmpty());
    EXPECT_EQ(listed.out.split('\n').at(0),
              QString::fromStdString(two.id().toString()) + "\tBuild 2\tFTPS explicit \u00B7 two.example");
    // Five entries give five newlines, so the last line is ended too.
    EXPECT_EQ(listed.out.count('\n'), 5);
    // The port is not shown: no name or description says it (an id, random hex, may hold the digits).
    for (const QString &line : listed.out.split('\n', Qt::SkipEmptyParts))
        EXPECT_FALSE(line.section('\t', 1).contains(QStringLiteral("990"))) << line.toStdString();
}

TEST_F(ServerListTest, AMissingDatabaseListsNothingAndIsNeverCreated)
{
    // A missing database is an empty list with exit code 0, unlike an unreadable one, which fails.
    EXPECT_TRUE(loadServerList(database).empty());
    const CommandRun listed = run(listServers(), database);
    EXPECT_EQ(listed.code, 0);
    EXPECT_TRUE(listed.out.isEmpty());
    EXPECT_FALSE(std::filesystem::exists(database.parent_path()));

    // With the folder in place, opening the database in a mode that creates it would now succeed,
    // so this half checks the file itself.
    std::filesystem::create_directories(database.parent_path());
    EXPECT_TRUE(loadServerList(database).empty());
    EXPECT_FALSE(std::filesystem::exists(database));
}

TEST_F(ServerListTest, ReadingLeavesTheFileAsItWas)
{
    saveProfiles(database, {profile("One", "one.example", TransferProtocol::sftp)});
    // Compares the whole content byte by byte, and the size check in between proves that the
    // profile was really read.
    const std::string before = readFile(database);
    ASSERT_EQ(loadServerList(database).size(), 1U);
    EXPECT_EQ(readFile(database), before);
}

TEST_F(ServerListTest, AnUnreadableDatabasePrintsTheStoreErrorAndFails)
{
    // An empty file is no database of the application's yet, and is not made one by reading it.
    test::writeFile(database, "");
    CommandRun listed = run(listServers(), database);
    EXPECT_EQ(listed.code, 1);
    EXPECT_TRUE(listed.out.isEmpty());
    EXPECT_FALSE(listed.err.isEmpty());
    EXPECT_EQ(readFile(database), "");

    // Content that is no database at all must also give an error and survive unchanged.
    test::writeFile(database, std::string(4096, 'x'));
    listed = run(listServers(), database);
    EXPECT_EQ(listed.code, 1);
    EXPECT_FALSE(listed.err.isEmpty());
    EXPECT_EQ(readFile(database), std::string(4096, 'x'));
}

// One text typed for a server and the outcome expected of it. The refusal is compared only when
// expectedIndex is -2.
struct ChoiceRow {
    const char *caseName;
    std::string text;
    int expectedIndex; // into the fixture's entries; -1: the id given; -2: refused
    const char *refusal;
};

class ServerChoiceTest : public testing::TestWithParam<ChoiceRow> {};

TEST_P(ServerChoiceTest, NamesOrIdsPickOneServer)
{
    test::TestApplication application;
    // No entry below has this id. chooseServer() still returns it, so a well-formed id is accepted
    // without being found in the list.
    const Uuid gone = *Uuid::parse("0F5A6C1E-2B7D-4C3A-9E8F-1A2B3C4D5E6F");
    // The first entry's id is also the fourth entry's name. Giving that text must pick index 3,
    // which shows that names are tried before ids.
    const std::vector<ServerEntry> entries{
        {*Uuid::parse("11111111-2222-4333-8444-555555555555"), "Build", "SFTP"},
        {Uuid::random(), "Twin", "SFTP"},
        {Uuid::random(), "Twin", "FTPS explicit"},
        {Uuid::random(), "11111111-2222-4333-8444-555555555555", "SFTP"}};
    const ChoiceRow &row = GetParam();
    const ServerChoice choice = chooseServer(entries, row.text);
    // The choice holds either the id picked or the text of the refusal, and found() tells which.
    if (row.expectedIndex == -2) {
        ASSERT_FALSE(choice.found());
        EXPECT_EQ(std::get<QString>(choice.value), QString::fromUtf8(row.refusal));
    } else {
        ASSERT_TRUE(choice.found());
        EXPECT_EQ(std::get<Uuid>(choice.value),
                  row.expectedIndex == -1 ? gone : entries[row.expectedIndex].id);
    }
}

// The two Twins make the name ambiguous, so the refusal counts them and asks for an id. Names must
// match exactly, so "build" does not find "Build" although the list sorts without regard to case.
INSTANTIATE_TEST_SUITE_P(
    Rows, ServerChoiceTest,
    testing::Values(ChoiceRow{"ExactName", "Build", 0, ""},
                    ChoiceRow{"NameBeforeId", "11111111-2222-4333-8444-555555555555", 3, ""},
                    ChoiceRow{"IdOfASavedServer", "0F5A6C1E-2B7D-4C3A-9E8F-1A2B3C4D5E6F", -1, ""},
                    ChoiceRow{"SharedNameAsksForTheId", "Twin", -2,
                              "2 saved servers are named \u201CTwin\u201D. Give the id of the one you mean "
                              "(corvane list-servers shows them)."},
                    ChoiceRow{"NameDiffersInCase", "build", -2,
                              "No saved server is named \u201Cbuild\u201D."}),
    [](const testing::TestParamInfo<ChoiceRow> &info) { return info.param.caseName; });

// Arguments with the kind and files they must give. The server text is not compared.
struct ParseRow {
    const char *caseName;
    QStringList arguments;
    AutomationCommand::Kind kind;
    std::vector<std::string> files;
};

class CommandParseTest : public testing::TestWithParam<ParseRow> {};

TEST_P(CommandParseTest, ArgumentsMakeOneCommand)
{
    const ParseRow &row = GetParam();
    const AutomationCommand command = AutomationCommand::parse(row.arguments, QStringLiteral("/usr/share"));
    EXPECT_EQ(command.kind, row.kind);
    EXPECT_EQ(command.files, row.files);
}

// Relative paths are joined to /usr/share and tidied: "../bin/ls" becomes /usr/bin/ls and "./"
// becomes /usr/share without a trailing slash. Sending without files still parses, and is refused
// when the command runs. An absolute path as first argument starts the application, while an
// unknown word is a misuse.
INSTANTIATE_TEST_SUITE_P(
    Rows, CommandParseTest,
    testing::Values(
        ParseRow{"Nothing", {}, AutomationCommand::Kind::runApplication, {}},
        ParseRow{"List", {"list-servers"}, AutomationCommand::Kind::listServers, {}},
        ParseRow{"ListWithMore", {"list-servers", "x"}, AutomationCommand::Kind::misused, {}},
        ParseRow{"Open", {"open-server", "Build"}, AutomationCommand::Kind::openServer, {}},
        ParseRow{"OpenWithoutServer", {"open-server"}, AutomationCommand::Kind::misused, {}},
        ParseRow{"SendMakesPathsAbsolute",
                 {"send-to-server", "Build", "doc", "./", "../bin/ls", "/etc/hostname"},
                 AutomationCommand::Kind::sendToServer,
                 {"/usr/share/doc", "/usr/share", "/usr/bin/ls", "/etc/hostname"}},
        ParseRow{"SendWithoutFiles", {"send-to-server", "Build"}, AutomationCommand::Kind::sendToServer, {}},
        ParseRow{"FilesFromALauncher", {"/etc/hostname"}, AutomationCommand::Kind::runApplication, {}},
        ParseRow{"UnknownVerb", {"open-servers", "Build"}, AutomationCommand::Kind::misused, {}}),
    [](const testing::TestParamInfo<ParseRow> &info) { return info.param.caseName; });

// Covers no files at all, a path that does not exist, and a real file beside /dev/null, which
// exists but is a device. One unsuitable path is enough to refuse the whole command.
TEST(AutomationCommandTest, FilesNotOnThisComputerFailBeforeTheServerIsLookedFor)
{
    test::TestApplication application;
    TempFolder folder;
    for (const QStringList &arguments :
         {QStringList{"send-to-server", "Nobody"}, QStringList{"send-to-server", "Nobody", "/no/such/file"},
          QStringList{"send-to-server", "Nobody", "/etc/hostname", "/dev/null"}}) {
        // The database is garbage: the files are refused before it is read.
        test::writeFile(folder / "corvane.sqlite", "garbage");
        const CommandRun sent =
            run(AutomationCommand::parse(arguments, QStringLiteral("/")), folder / "corvane.sqlite");
        EXPECT_EQ(sent.code, 1);
        // The exact text matters: an unreadable database or an unknown server would also give exit
        // code 1, but with another message.
        EXPECT_EQ(sent.err, "Only files on this computer can be sent.\n");
    }
}

} // namespace
} // namespace corvane
