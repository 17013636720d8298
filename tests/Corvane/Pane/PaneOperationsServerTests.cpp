// A pane's file operations on the test servers (scripts/test-servers.sh): the sshd over SFTP and over SCP
// (remote commands allowed), and vsftpd over plain FTP. The servers run on this machine, so each test reads
// what they hold straight from the disk. vsftpd's protocol log shows the renames a batch sent. Attribute
// changes are made where the back-end says it can (SFTP) and reported as not attempted elsewhere.

#include "Corvane/Pane/PaneAttributes.h"

#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneOperations.h"
#include "Corvane/Pane/PaneSelection.h"
#include "FTPAdapter/FTPSession.h"
#include "SFTPAdapter/SCPSession.h"
#include "tests/Corvane/Pane/PaneOperationTestSupport.h"
#include "tests/FTPAdapter/FTPTestAccount.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/support/TestServers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <sys/stat.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::resultOf;
using Text = PaneOperations::OperationText;

// Runs one set of rename, delete, move and attribute tests against an SFTP, an SCP and an FTP
// session, picked by the test parameter. SetUp opens the session as inner, wraps it in Guarded and
// builds a remote PaneModel on the wrapper. Tests create files through inner, run operations
// through the pane and read the outcome from the disk with onDisk. Files made through inner bypass
// the pane, so it has to be listed again before its entries are used.
enum class Backend { sftp, scp, ftp };

// A server's service whose `stat` fails for chosen names, as where the account may not look.
class Guarded final : public FileService {
public:
    explicit Guarded(std::shared_ptr<FileService> inner) : inner_(std::move(inner)) {}

    // The answer is the wrapped session's own, so the pane sees through the guard what this
    // back-end can do; the attribute test depends on that.
    Capabilities capabilities() const override { return inner_->capabilities(); }
    std::vector<RemoteEntry> listDirectory(const std::string &path, std::stop_token stop) override
    {
        return inner_->listDirectory(path, stop);
    }
    ListingResult listDirectoryLenient(const std::string &path, std::stop_token stop) override
    {
        return inner_->listDirectoryLenient(path, stop);
    }
    RemoteEntry stat(const std::string &path, std::stop_token stop) override
    {
        // Only the last path component is compared, so c.txt fails in whatever folder it is looked
        // for. The category is network and not notFound, because notFound would be an answer about
        // the name, while this leaves open whether it is taken.
        if (uncheckable.contains(fs::path(path).filename().string()))
            throw TransferError(TransferErrorCategory::network, std::nullopt, "the connection was lost");
        return inner_->stat(path, stop);
    }
    void makeDirectory(const std::string &path, std::stop_token stop) override
    {
        inner_->makeDirectory(path, stop);
    }
    void remove(const std::string &path, std::stop_token stop) override { inner_->remove(path, stop); }
    void rename(const std::string &from, const std::string &to, std::stop_token stop) override
    {
        inner_->rename(from, to, stop);
    }
    void setPermissions(std::uint16_t mode, const std::string &path, std::stop_token stop) override
    {
        inner_->setPermissions(mode, path, stop);
    }
    void setModificationTime(Date date, const std::string &path, std::stop_token stop) override
    {
        inner_->setModificationTime(date, path, stop);
    }
    void moveToTrash(const std::string &path, std::stop_token stop) override
    {
        inner_->moveToTrash(path, stop);
    }
    std::unique_ptr<ByteWriter> openWriterWithSize(const std::string &path, std::int64_t offset,
                                                   std::optional<std::int64_t> size,
                                                   std::stop_token stop) override
    {
        return inner_->openWriterWithSize(path, offset, size, stop);
    }

    // Holds last path components, not whole paths. stat reads it without a lock.
    std::set<std::string> uncheckable; // set only while no operation runs

private:
    std::shared_ptr<FileService> inner_;
};

class PaneOnServersTest : public test::PaneTest, public testing::WithParamInterface<Backend> {
protected:
    void SetUp() override
    {
        if (GetParam() == Backend::ftp)
            openFtp();
        else
            openSsh();
        // A skip or fatal assertion inside openFtp or openSsh leaves only that helper, so inner
        // may still be null here.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Kept as Guarded so that a test can fill uncheckable, while the pane sees a plain
        // FileService. inner stays reachable beside it for setup calls that must not be guarded.
        service = std::make_shared<Guarded>(inner);
        pane = std::make_unique<PaneModel>("Server", service, folder, *defaults);
        pane->setIsRemote(true);
    }

    void TearDown() override
    {
        // The pane goes before its folder does.
        pane.reset();
        // An empty folder means openFtp stopped before it chose a name. onDisk("") would then be
        // the account's whole root, and remove_all would empty it. The SSH folder belongs to
        // scratchFolder and is not removed here.
        if (GetParam() == Backend::ftp && !folder.empty())
            fs::remove_all(onDisk(""));
    }

    void openSsh()
    {
        CORVANE_REQUIRE_SERVER_VAR(host, "CORVANE_TEST_SSH_HOST");
        CORVANE_REQUIRE_SERVER_VAR(port, "CORVANE_TEST_SSH_PORT");
        CORVANE_REQUIRE_SERVER_VAR(user, "CORVANE_TEST_SSH_USER");
        CORVANE_REQUIRE_SERVER_VAR(key, "CORVANE_TEST_SSH_KEY_ED25519");
        CORVANE_REQUIRE_SERVER_VAR(scratch, "CORVANE_TEST_SSH_SCRATCH");
        scratchFolder.emplace(scratch);
        // The sshd serves this machine's own file system, so the path is the same on the server
        // and on the disk.
        folder = scratchFolder->path();
        if (GetParam() == Backend::sftp) {
            inner = test::openSftpSession(test::SftpServer{host, std::stoll(port), user, key, scratch, {}},
                                          std::stoll(port));
            return;
        }
        SSHConnection connection =
            openConnection(host, std::stoll(port), std::nullopt, UniqueSocket(), SSHTimeouts{});
        // Signing in has to come before the move below, which hands the connection over to the SCP
        // session.
        signIn(connection.session(), user, credential::PrivateKey{key, std::nullopt});
        inner = SCPSession::make(std::move(connection), "app.corvane.scp." + host + ".TEST");
    }

    void openFtp()
    {
        CORVANE_REQUIRE_FTP_ACCOUNT(account);
        CORVANE_REQUIRE_SERVER_VAR(log, "CORVANE_TEST_FTP_LOG");
        ftpRoot = account.root;
        ftpLog = log;
        inner = FTPSession::create(account.plainEndpoint,
                                   FTPCredentials{account.user, account.password, std::nullopt});
        // The path as the server sees it, below ftpRoot on the disk. The random number keeps
        // separate runs from sharing a folder.
        folder = "/corvane-inpane-" + std::to_string(std::random_device()());
        inner->makeDirectory(folder, {});
    }

    std::string remote(const std::string &name) const { return folder + "/" + name; }
    fs::path onDisk(const std::string &name) const
    {
        // The FTP root and the folder are joined as strings because folder starts with a slash:
        // with the path operator, /srv and /corvane-inpane-7 would give just /corvane-inpane-7 and
        // lose the root.
        const fs::path path = GetParam() == Backend::ftp ? fs::path(ftpRoot + folder) : fs::path(folder);
        return name.empty() ? path : path / name;
    }

    // A file made through the server, so that it belongs to the account.
    void put(const std::string &name, const std::string &content) const
    {
        // The size is passed up front because SCP announces a file's length before its bytes.
        // Offset 0 writes the file from its start.
        auto writer =
            inner->openWriterWithSize(remote(name), 0, static_cast<std::int64_t>(content.size()), {});
        writer->write(std::span(reinterpret_cast<const std::uint8_t *>(content.data()), content.size()), {});
        writer->finish({});
        writer->close();
    }

    // Lists the pane's folder again and gives the listed entry `name`.
    RemoteEntry entry(const std::string &name)
    {
        // An EXPECT, since the ASSERT macros return without a value and cannot be used in a
        // function that returns an entry.
        EXPECT_TRUE(test::listed(pane->navigation().reload(false)));
        for (const RemoteEntry &listed : pane->entries().content().entries) {
            if (listed.name == name)
                return listed;
        }
        ADD_FAILURE() << name << " is not listed";
        // Lets the caller carry on after the recorded failure; the made-up entry has the name
        // asked for but comes from no listing.
        return test::fileEntry(name);
    }

    std::string contentOf(const std::string &name) const { return test::contentOfFile(onDisk(name)); }

    std::optional<test::ScratchFolder> scratchFolder;
    std::string folder, ftpRoot, ftpLog;
    std::shared_ptr<FileService> inner;
    std::shared_ptr<Guarded> service;
    std::unique_ptr<PaneModel> pane;
};

TEST_P(PaneOnServersTest, RenamingOntoAnExistingNameIsRefused)
{
    put("a.txt", "first");
    put("b.txt", "second");
    // The hash is compared after the refusal, to show that the file already there was not
    // replaced.
    const std::string before = test::sha256Of(onDisk("b.txt"));

    EXPECT_EQ(resultOf(pane->operations().rename(entry("a.txt"), "b.txt")), "b.txt already exists.");
    EXPECT_EQ(test::sha256Of(onDisk("b.txt")), before);
    EXPECT_EQ(contentOf("a.txt"), "first");

    // Now the check itself fails, so nobody knows whether c.txt is free, and the rename must be
    // refused with the error's own text.
    service->uncheckable = {"c.txt"};
    EXPECT_EQ(resultOf(pane->operations().rename(entry("a.txt"), "c.txt")), "the connection was lost");
    EXPECT_FALSE(fs::exists(onDisk("c.txt"))) << "a failed check refuses";
    service->uncheckable.clear();

    // The same rename as above succeeds once the guard is lifted, so the refusal came from the
    // failed check and not from the name.
    EXPECT_EQ(resultOf(pane->operations().rename(entry("a.txt"), "c.txt")), Text());
    EXPECT_EQ(contentOf("c.txt"), "first");
    EXPECT_EQ(pane->selection().cursor().name, "c.txt");
}

TEST_P(PaneOnServersTest, ASwapAndARenumberingShareOneTokenAndAreUndone)
{
    // Each file holds its first name as content, so after any rename the content tells which file
    // ended up where.
    for (const char *name : {"a", "b", "file 1", "file 2"})
        put(name, name);
    ASSERT_TRUE(test::listed(pane->navigation().reload(false)));
    // No order of direct renames can do the first pair, since a and b each need the other's name.
    // The second pair is a chain: file 1 can only become file 2 once file 2 has made way for file
    // 3. Both work when the files first step aside to temporary names.
    const std::vector<RenamePlan::Entry> batch{{"a", "b", std::nullopt},
                                               {"b", "a", std::nullopt},
                                               {"file 1", "file 2", std::nullopt},
                                               {"file 2", "file 3", std::nullopt}};

    EXPECT_EQ(resultOf(pane->operations().renameBatch(batch)), Text());
    EXPECT_EQ(contentOf("a"), "b");
    EXPECT_EQ(contentOf("b"), "a");
    EXPECT_EQ(contentOf("file 2"), "file 1");
    EXPECT_EQ(contentOf("file 3"), "file 2");
    EXPECT_FALSE(fs::exists(onDisk("file 1")));
    // The batch is remembered whole, swap and chain together, as what the undo below works from.
    EXPECT_EQ(pane->operations().lastRenameBatch().size(), 4u);

    // The log is read before the undo, while the batch's renames are the only ones the pane has
    // sent in this folder.
    if (GetParam() == Backend::ftp) {
        // Every file of the batch took its temporary name with the same token, in the server's own log.
        const std::string log = test::contentOfFile(ftpLog);
        std::set<std::string> tokens;
        for (const char *name : {"a", "b", "file 1", "file 2"}) {
            // The text searched for includes this run's randomly named folder, so lines left by
            // other runs do not match. For a it ends in /a.corvane-rename- and the token follows
            // directly.
            const std::string sent = "\"RNTO " + remote(name) + ".corvane-rename-";
            const std::size_t at = log.find(sent);
            ASSERT_NE(at, std::string::npos) << name;
            // Takes the 8 characters after the prefix as the token. Equal tokens collapse in the
            // set, so four files with one token leave a size of 1, and a token per file would
            // leave 4.
            tokens.insert(log.substr(at + sent.size(), 8));
        }
        EXPECT_EQ(tokens.size(), 1u);
    }

    EXPECT_EQ(resultOf(pane->operations().undoLastRename()), Text());
    for (const char *name : {"a", "b", "file 1", "file 2"})
        EXPECT_EQ(contentOf(name), name);
    // file 3 existed only through the batch, so undoing has to make the name disappear again.
    EXPECT_FALSE(fs::exists(onDisk("file 3")));
    // An undone batch is forgotten, so it cannot be undone a second time.
    EXPECT_TRUE(pane->operations().lastRenameBatch().empty());
}

TEST_P(PaneOnServersTest, ABatchReportsAtMostThreeNamesAndReplacesNothing)
{
    for (const char *name : {"k", "w", "x", "y", "z"})
        put(name, name);
    ASSERT_TRUE(test::listed(pane->navigation().reload(false)));
    // All four want k, which is taken, so none may be renamed. The count covers every failure
    // while the list stops after three names, which is why z is missing from the text.
    EXPECT_EQ(resultOf(pane->operations().renameBatch({{"w", "k", std::nullopt},
                                                       {"x", "k", std::nullopt},
                                                       {"y", "k", std::nullopt},
                                                       {"z", "k", std::nullopt}})),
              "4 files could not be renamed: w, x, y");
    // Also shows that no file was left behind under a temporary name.
    for (const char *name : {"k", "w", "x", "y", "z"})
        EXPECT_EQ(contentOf(name), name);
}

TEST_P(PaneOnServersTest, DeletesAndTrashesForGoodWithATextPerItem)
{
    put("x", "x");
    put("y", "y");
    EXPECT_EQ(resultOf(pane->operations().moveToTrash({entry("x")})), Text())
        << "a server has no Trash: deleted for good";
    EXPECT_FALSE(fs::exists(onDisk("x")));

    // The second entry was never listed and does not exist. Its failure must not stop y from being
    // deleted, and only the failed item is counted.
    const Text text =
        resultOf(pane->operations().deletePermanently({entry("y"), test::fileEntry("missing")}));
    ASSERT_TRUE(text.has_value());
    // Just the beginning is compared, because the reason after the name may be worded differently
    // by each back-end.
    EXPECT_TRUE(text->starts_with("Could not delete 1 item: missing: ")) << *text;
    EXPECT_FALSE(fs::exists(onDisk("y")));
}

TEST_P(PaneOnServersTest, MovesIntoAFolderOnlyWhenNoNameIsTaken)
{
    inner->makeDirectory(remote("dest"), {});
    for (const char *name : {"a", "b", "c"})
        put(name, name);
    put("dest/b", "already there");
    ASSERT_TRUE(test::listed(pane->navigation().reload(false)));

    // Only b is taken, yet a stays too: every name is checked before the first move, so a refusal
    // never leaves half of the items moved.
    EXPECT_EQ(
        resultOf(pane->operations().moveIntoFolder({remote("a"), remote("b"), remote("c")}, remote("dest"))),
        "1 item of that name is already in " + remote("dest") + ": b. Nothing was moved.");
    EXPECT_EQ(contentOf("dest/b"), "already there");
    EXPECT_TRUE(fs::exists(onDisk("a")));

    // Without b in the list, the same destination accepts the other two.
    EXPECT_EQ(resultOf(pane->operations().moveIntoFolder({remote("a"), remote("c")}, remote("dest"))),
              Text());
    EXPECT_EQ(contentOf("dest/a"), "a");
    EXPECT_EQ(contentOf("dest/c"), "c");
}

TEST_P(PaneOnServersTest, AttributeChangesReportPerItemAndShowOnTheServer)
{
    inner->makeDirectory(remote("d"), {});
    put("d/g", "g");
    put("f", "f");
    // Sets a known start straight on the disk, past the service: 0754 is rwxr-xr--.
    for (const char *name : {"d", "d/g", "f"})
        ::chmod(onDisk(name).c_str(), 0754);
    const auto modeOf = [&](const std::string &name) {
        return test::runCommand({"stat", "-c", "%a", onDisk(name).string()}).standardOutput;
    };
    const auto mtimeOf = [&](const std::string &name) {
        return test::runCommand({"stat", "-c", "%Y", onDisk(name).string()}).standardOutput;
    };
    const std::string mtimeBefore = mtimeOf("f");
    AttributeChange change;
    // Only the two named bits change. Adding group write turns the 5 into 7 and removing other
    // read turns the 4 into 0, so 754 becomes 770.
    change.mask.groupWrite = AttributeChange::BitChange::add;
    change.mask.otherRead = AttributeChange::BitChange::remove;
    change.modificationDate = Date(std::chrono::seconds(1'600'000'000));
    // d/g is not passed in; it is reached only through d.
    change.isRecursive = true;

    const auto results = resultOf(changeAttributes(*pane, change, {entry("d"), entry("f")}));

    std::vector<std::string> paths;
    for (const auto &result : results)
        paths.push_back(result.path);
    // One result per item, in a fixed order: a folder before what is inside it, then the next
    // entry given.
    EXPECT_EQ(paths, (std::vector<std::string>{remote("d"), remote("d/g"), remote("f")}));
    const bool canChange = GetParam() == Backend::sftp;
    // Where permissions cannot be changed, every item still gets a result with the reason, and
    // none is dropped.
    for (const auto &result : results) {
        EXPECT_EQ(result.outcome, canChange ? AttributeChange::Outcome::changed()
                                            : AttributeChange::Outcome::notAttempted(
                                                  "this location did not say it can change permissions"))
            << result.path;
    }
    for (const char *name : {"d", "d/g", "f"})
        EXPECT_EQ(modeOf(name), canChange ? "770\n" : "754\n") << name;
    // Permissions and date were asked for in one change. FTP refuses it as a whole, so the date
    // stays as it was although FTP can set a date by itself, as the next step shows.
    EXPECT_EQ(mtimeOf("f"), canChange ? "1600000000\n" : mtimeBefore);

    // A date alone: vsftpd sets it through the two-argument MDTM; where times cannot be set (SCP), that is
    // what the result says.
    const bool setsDates = GetParam() != Backend::scp;
    AttributeChange dateOnly;
    // Differs from the 1600000000 above, so on SFTP the value read back must come from this second
    // change.
    dateOnly.modificationDate = Date(std::chrono::seconds(1'500'000'000));
    const auto dated = resultOf(changeAttributes(*pane, dateOnly, {entry("f")}));
    ASSERT_EQ(dated.size(), 1u);
    EXPECT_EQ(dated[0].outcome, setsDates ? AttributeChange::Outcome::changed()
                                          : AttributeChange::Outcome::notAttempted(
                                                "this location did not say it can set modification times"));
    EXPECT_EQ(mtimeOf("f"), setsDates ? "1500000000\n" : mtimeBefore);
}

INSTANTIATE_TEST_SUITE_P(Servers, PaneOnServersTest,
                         testing::Values(Backend::sftp, Backend::scp, Backend::ftp),
                         [](const testing::TestParamInfo<Backend> &info) {
                             switch (info.param) {
                             case Backend::sftp:
                                 return "sftp";
                             case Backend::scp:
                                 return "scp";
                             case Backend::ftp:
                                 return "ftp";
                             }
                             // Not reached for the three values above; it gives the function a
                             // result on every path.
                             return "unknown";
                         });

} // namespace
} // namespace corvane
