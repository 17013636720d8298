/*
 * Runs a JSON settings store against a real file and checks its saved form, its typed reads, its
 * registered defaults and what is left after a failed write, an unreadable file or a killed
 * process. The fixture redirects XDG_CONFIG_HOME, so a store built in a test finds its file in
 * that test's temporary folder. Many tests end a store's scope first and then look at the file
 * through a second store, through decode or through Python. Saving happens by an explicit flush,
 * by the writer thread or at the end of the store's life, and the tests depend on which of these
 * has taken place.
 */
#include "Platform/UserDefaults.h"

#include "tests/support/CommandOutput.h"
#include "tests/support/EnvironmentOverride.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>

#include <atomic>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Value = UserDefaults::Value;

// A settings folder of the test's own: XDG_CONFIG_HOME points into a fresh temporary folder.
class UserDefaultsTest : public ::testing::Test {
protected:
    // Spells out the expected location independently of the store; the first test compares it with
    // the store's own path().
    fs::path settingsFile() const { return folder / "config" / "Corvane" / "settings.json"; }

    // For content that must exist before a store is built, hence the folder creation. A failed
    // ASSERT leaves only this helper, not the calling test.
    void writeSettingsFile(const QByteArray &bytes) const
    {
        fs::create_directories(settingsFile().parent_path());
        QFile file(QString::fromStdString(settingsFile().string()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A file that cannot be opened gives an empty array, the same result as an empty file.
    QByteArray readSettingsFile() const
    {
        QFile file(QString::fromStdString(settingsFile().string()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    test::TempFolder folder;
    // Must stay below folder: its initializer uses that path, and members are destroyed in
    // reverse, so the override ends before the folder does.
    test::EnvironmentOverride configHome{"XDG_CONFIG_HOME", (folder / "config").string()};
};

// Takes the length from the view, so zero bytes inside it are kept. A plain literal passed here is
// still measured up to its first zero byte.
QByteArray bytesOf(std::string_view text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

TEST_F(UserDefaultsTest, PythonReadsEveryValueInItsJsonTypeAndTheFileIsPrivate)
{
    {
        UserDefaults defaults;
        EXPECT_FALSE(defaults.fileExistedAtStart());
        EXPECT_EQ(defaults.path().toStdString(), settingsFile().string());
        defaults.setBool("flag", true);
        defaults.setInteger("count", 1099511627777); // 2^40 + 1: more than 32 bits
        // A whole number stored as a double must keep its fraction in the file, or Python would
        // report an int instead of "float 80.0".
        defaults.setDouble("size", 80.0);
        defaults.setText("name", "Grüße \"quoted\" / back\\slash");
        // The explicit 9 is needed because the literal begins with a zero byte. The space ends the
        // \x01 escape, since the "b" after it is itself a hex digit.
        defaults.setData("blob", bytesOf(std::string_view("\0\xff\x01 bytes", 9)));
        defaults.set("list", Value::array({1, 2.5, "three", false}));
        defaults.set("table", Value{{"nested", Value::binary({0x41, 0x42})}, {"n", 3}});
        ASSERT_TRUE(defaults.flush());
    }

    // A second JSON parser reads the file, so a mistake shared by the store's own writer and
    // reader cannot hide. Sorted keys make the output independent of the order in the file.
    const std::string script = R"(
import base64, json, sys
values = json.load(open(sys.argv[1]))
for key in sorted(values):
    print(key, type(values[key]).__name__, json.dumps(values[key], ensure_ascii=False, sort_keys=True))
print("blob bytes", base64.b64decode(values["blob"]["$data"]).hex())
)";
    const auto output = test::runCommand({"/usr/bin/python3", "-c", script, settingsFile().string()});
    ASSERT_EQ(output.exitCode, 0);
    // Binary data is saved as an object with a single "$data" member in base64, also inside a
    // table: the bytes 0x41 0x42 become "QUI=".
    EXPECT_EQ(output.standardOutput, "blob dict {\"$data\": \"AP8BIGJ5dGVz\"}\n"
                                     "count int 1099511627777\n"
                                     "flag bool true\n"
                                     "list list [1, 2.5, \"three\", false]\n"
                                     "name str \"Grüße \\\"quoted\\\" / back\\\\slash\"\n"
                                     "size float 80.0\n"
                                     "table dict {\"n\": 3, \"nested\": {\"$data\": \"QUI=\"}}\n"
                                     "blob bytes 00ff01206279746573\n");

    struct stat file {};
    struct stat folderStat {};
    ASSERT_EQ(::stat(settingsFile().c_str(), &file), 0);
    ASSERT_EQ(::stat(settingsFile().parent_path().c_str(), &folderStat), 0);
    // The mask drops the file type bits but keeps setuid, setgid and sticky, so a stray special
    // bit would fail the comparison too.
    EXPECT_EQ(file.st_mode & 07777, 0600u);
    EXPECT_EQ(folderStat.st_mode & 07777, 0700u);
    EXPECT_EQ((fs::status(folder / "config").permissions() & fs::perms::all), fs::perms::owner_all);
}

TEST_F(UserDefaultsTest, ValuesReadBackWithTheirTypes)
{
    {
        // There is no flush in this scope: the second store can find the values only if they are
        // on disk once this one is destroyed.
        UserDefaults defaults;
        defaults.setDouble("size", 80.0);
        defaults.setInteger("count", -7);
        defaults.setData("blob", bytesOf("\x01\x02"));
        defaults.setData("empty", QByteArray());
        defaults.set("table", Value{{"inner", Value::binary({0x41})}});
    }
    UserDefaults defaults;
    EXPECT_TRUE(defaults.fileExistedAtStart());
    ASSERT_TRUE(defaults.storedValue("size"));
    // Looks at the stored type itself, because doubleValue would return 80.0 for an integer 80 as
    // well.
    EXPECT_TRUE(defaults.storedValue("size")->is_number_float());
    EXPECT_EQ(defaults.doubleValue("size"), 80.0);
    EXPECT_TRUE(defaults.storedValue("count")->is_number_integer());
    EXPECT_EQ(defaults.integerValue("count"), -7);
    EXPECT_EQ(defaults.data("blob"), bytesOf("\x01\x02"));
    // Empty data must come back as a present, empty value; a missing one would be nullopt and
    // compare unequal.
    EXPECT_EQ(defaults.data("empty"), QByteArray());
    EXPECT_EQ(defaults.dictionary("table"), (Value{{"inner", Value::binary({0x41})}}));
}

// How one value reads through each typed getter.
struct ConversionCase {
    // Becomes part of the generated test's name, so it has to be unique in the table and free of
    // spaces and punctuation.
    const char *name;
    Value value;
    bool asBool;
    std::int64_t asInteger;
    double asDouble;
    // nullopt means that text() gives no answer at all, which differs from an empty text.
    std::optional<std::string> asText;
};

class UserDefaultsConversionTest : public UserDefaultsTest,
                                   public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(UserDefaultsConversionTest, TypedReadsConvertAsThePlatformDoes)
{
    const auto &row = GetParam();
    UserDefaults defaults;
    defaults.set("key", row.value);
    EXPECT_EQ(defaults.boolValue("key"), row.asBool);
    EXPECT_EQ(defaults.integerValue("key"), row.asInteger);
    // NaN is unequal even to itself, so EXPECT_EQ could not pass for that row.
    if (std::isnan(row.asDouble))
        EXPECT_TRUE(std::isnan(defaults.doubleValue("key")));
    else
        EXPECT_EQ(defaults.doubleValue("key"), row.asDouble);
    EXPECT_EQ(defaults.text("key"), row.asText);
    // These getters convert nothing: they answer exactly when the value has their own type, so the
    // table needs no columns for them.
    EXPECT_EQ(defaults.data("key").has_value(), row.value.is_binary());
    EXPECT_EQ(defaults.array("key").has_value(), row.value.is_array());
    EXPECT_EQ(defaults.dictionary("key").has_value(), row.value.is_object());
}

constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();
const double nan = std::numeric_limits<double>::quiet_NaN();

// Numbers are true unless zero, so 0.25 is true although its integer is 0. Integers are cut toward
// zero (-6.7 gives -6, not -7), values out of range stop at the nearest int64 limit, and NaN gives
// 0. Text is not parsed: "12" reads as false, 0 and 0.0. Numbers and booleans have no text form.
INSTANTIATE_TEST_SUITE_P(
    Values, UserDefaultsConversionTest,
    ::testing::Values(
        ConversionCase{"integer", Value(3), true, 3, 3.0, std::nullopt},
        ConversionCase{"zero", Value(0), false, 0, 0.0, std::nullopt},
        ConversionCase{"doubleTruncates", Value(6.7), true, 6, 6.7, std::nullopt},
        ConversionCase{"negativeDoubleTruncatesTowardZero", Value(-6.7), true, -6, -6.7, std::nullopt},
        ConversionCase{"smallDoubleIsTrue", Value(0.25), true, 0, 0.25, std::nullopt},
        ConversionCase{"hugeDoubleSaturates", Value(1e300), true, int64Max, 1e300, std::nullopt},
        ConversionCase{"hugeNegativeDoubleSaturates", Value(-1e300), true, int64Min, -1e300, std::nullopt},
        ConversionCase{"notANumber", Value(nan), true, 0, nan, std::nullopt},
        ConversionCase{"largeUnsignedSaturates", Value(std::uint64_t{18446744073709551615u}), true, int64Max,
                       18446744073709551615.0, std::nullopt},
        ConversionCase{"true", Value(true), true, 1, 1.0, std::nullopt},
        ConversionCase{"false", Value(false), false, 0, 0.0, std::nullopt},
        ConversionCase{"numericText", Value("12"), false, 0, 0.0, "12"},
        ConversionCase{"yesText", Value("YES"), false, 0, 0.0, "YES"},
        ConversionCase{"data", Value::binary({1}), false, 0, 0.0, std::nullopt},
        ConversionCase{"array", Value::array({1}), false, 0, 0.0, std::nullopt},
        ConversionCase{"dictionary", Value{{"a", 1}}, false, 0, 0.0, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(UserDefaultsTest, RegisteredDefaultsAnswerUntilAValueIsStoredAndAreNeverSaved)
{
    {
        UserDefaults defaults;
        defaults.registerDefaults(Value{{"limit", 4}, {"mode", "auto"}});
        EXPECT_EQ(defaults.integerValue("limit"), 4);
        // storedValue leaves the registered defaults out, which is how a caller can tell a stored
        // 4 from a default 4.
        EXPECT_EQ(defaults.storedValue("limit"), std::nullopt);
        defaults.setInteger("limit", 6);
        EXPECT_EQ(defaults.integerValue("limit"), 6);
        // Removing the stored 6 uncovers the registered 4 again; it does not remove the default.
        defaults.remove("limit");
        EXPECT_EQ(defaults.integerValue("limit"), 4);
        defaults.setText("mode", "dark");
        ASSERT_TRUE(defaults.flush());
    }
    // Only "mode" may be in the file: "limit" was removed, and its default 4 must not have been
    // saved in its place.
    EXPECT_EQ(UserDefaults::decode(readSettingsFile()), (Value{{"mode", "dark"}}));

    UserDefaults reopened;
    // Registered defaults belong to one store object, so a reopened store knows no "limit" until
    // they are registered again.
    EXPECT_EQ(reopened.object("limit"), std::nullopt);
    reopened.registerDefaults(Value{{"limit", 4}, {"mode", "auto"}});
    EXPECT_EQ(reopened.text("mode"), "dark");
    EXPECT_EQ(reopened.integerValue("limit"), 4);
}

TEST_F(UserDefaultsTest, ANullMemberOfTheFileReadsAsItsDefault)
{
    // A null at the top level counts as no stored value, while a null inside a nested table is
    // part of that table and is kept.
    writeSettingsFile(R"({"limit": null, "kept": {"inner": null}})");
    UserDefaults defaults;
    defaults.registerDefaults(Value{{"limit", 4}});
    EXPECT_EQ(defaults.integerValue("limit"), 4);
    EXPECT_EQ(defaults.storedValue("limit"), std::nullopt);
    EXPECT_EQ(defaults.dictionary("kept"), (Value{{"inner", nullptr}}));
}

TEST_F(UserDefaultsTest, ABurstOfAssignmentsIsReadAtOnceAndWrittenAFewTimes)
{
    // Atomic because the writer thread may count while the test reads, and shared so that the
    // counter lives as long as the writer that holds it.
    auto writes = std::make_shared<std::atomic<int>>(0);
    UserDefaults::Options options;
    // Counts a write and then hands it to the real one, so the file itself can still be checked.
    options.writer = [writes](const QString &path, const QByteArray &bytes) {
        ++*writes;
        return UserDefaults::writeAtomically(path, bytes);
    };
    UserDefaults defaults(options);
    for (std::int64_t width = 1; width <= 1000; ++width) {
        defaults.setInteger("browser.width.size", width);
        // The new value must be readable right after the assignment, whether or not anything has
        // been written yet.
        ASSERT_EQ(defaults.integerValue("browser.width.size"), width);
    }
    // The writer thread saves the burst shortly after, without a flush.
    test::eventually([&] { return *writes != 0; }, std::chrono::seconds(10));
    // The wait above proves only that some write has begun; the flush makes sure the last width,
    // 1000, is in the file before it is decoded.
    ASSERT_TRUE(defaults.flush());
    EXPECT_GE(*writes, 1);
    // A thousand assignments must be gathered into a handful of writes. The bound is loose because
    // their number depends on the timing of the threads.
    EXPECT_LE(*writes, 5);
    EXPECT_EQ(UserDefaults::decode(readSettingsFile()), (Value{{"browser.width.size", 1000}}));
    const int afterBurst = *writes;
    EXPECT_TRUE(defaults.flush());
    EXPECT_EQ(*writes, afterBurst) << "a flush with nothing new writes nothing";
}

// Limits the size of files this process may write, so that a write fails the way a full disk fails it.
class FileSizeLimit {
public:
    // The limit applies to the whole process, other threads included, so an object of this class
    // should live only around the write that is meant to fail.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        // The default action of SIGXFSZ ends the process. With the signal ignored, the write
        // returns an error instead, so this has to come before the limit is lowered.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        // Only the soft limit changes; a lowered hard limit could not be raised again by an
        // ordinary process.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        // Comes after the limit is restored, so no oversized write can meet the default action in
        // between.
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(UserDefaultsTest, AFailedWriteLeavesThePreviousFileAndTheNextFlushTriesAgain)
{
    UserDefaults defaults;
    defaults.setText("name", "before");
    ASSERT_TRUE(defaults.flush());
    const QByteArray before = readSettingsFile();

    // 100000 characters cannot fit under the 4096-byte limit set below, whatever else the file
    // holds.
    defaults.setText("name", std::string(100000, 'x'));
    {
        FileSizeLimit limit(4096);
        EXPECT_FALSE(defaults.flush());
    }
    EXPECT_EQ(readSettingsFile(), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(settingsFile().parent_path()), fs::directory_iterator()),
              1)
        << "no temporary file is left beside it";
    // The failed save must not cost the value in memory.
    EXPECT_EQ(defaults.text("name"), std::string(100000, 'x'));

    // Nothing was assigned since the failure, so this flush writes only if the store still counts
    // the value as unsaved.
    EXPECT_TRUE(defaults.flush());
    EXPECT_EQ(UserDefaults::decode(readSettingsFile()), (Value{{"name", std::string(100000, 'x')}}));
}

struct UnreadableCase {
    const char *name;
    const char *content;
};

class UserDefaultsUnreadableTest : public UserDefaultsTest,
                                   public ::testing::WithParamInterface<UnreadableCase> {};

// Content that cannot be used must be neither lost nor overwritten: it moves to another name, and
// the store goes on as if nothing were stored.
TEST_P(UserDefaultsUnreadableTest, AFileThatIsNotAJsonObjectIsMovedAsideAndTheDefaultsHold)
{
    const QByteArray content(GetParam().content);
    writeSettingsFile(content);
    {
        UserDefaults defaults;
        defaults.registerDefaults(Value{{"browser.hidden", false}});
        EXPECT_TRUE(defaults.fileExistedAtStart());
        EXPECT_FALSE(defaults.boolValue("browser.hidden"));
        EXPECT_EQ(defaults.storedValue("browser.hidden"), std::nullopt);
        // Saved when the scope ends, under the normal name, which the unreadable file must have
        // given up by then.
        defaults.setBool("browser.hidden", true);
    }

    std::vector<fs::path> asides;
    for (const auto &entry : fs::directory_iterator(settingsFile().parent_path())) {
        if (entry.path() != settingsFile())
            asides.push_back(entry.path());
    }
    ASSERT_EQ(asides.size(), 1u);
    EXPECT_TRUE(asides[0].filename().string().starts_with("settings.json.unreadable-"))
        << asides[0].filename();
    // Compares only the length, so the time in the sample name does not matter; the part after the
    // hyphen has 16 characters.
    EXPECT_EQ(asides[0].filename().string().size(),
              std::string("settings.json.unreadable-20261213T203107Z").size());
    QFile aside(QString::fromStdString(asides[0].string()));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), content);
    EXPECT_EQ(UserDefaults::decode(readSettingsFile()), (Value{{"browser.hidden", true}}));
}

// "[true]" and "7" are valid JSON, but they hold no keys, so they are treated like broken text.
INSTANTIATE_TEST_SUITE_P(Contents, UserDefaultsUnreadableTest,
                         ::testing::Values(UnreadableCase{"empty", ""}, UnreadableCase{"text", "hidden=true"},
                                           UnreadableCase{"cutShort", R"({"browser.hidden": tr)"},
                                           UnreadableCase{"array", "[true]"}, UnreadableCase{"number", "7"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(UserDefaultsTest, ASecondUnreadableFileInTheSameSecondGetsAnotherName)
{
    for (int round = 0; round < 2; ++round) {
        writeSettingsFile("not json");
        // Building the store is enough to move the file aside. The next round then writes a fresh
        // unreadable file, usually within the same second, and the first one set aside must
        // survive it.
        UserDefaults defaults;
    }
    int asides = 0;
    for (const auto &entry : fs::directory_iterator(settingsFile().parent_path()))
        asides += entry.path().filename().string().starts_with("settings.json.unreadable-") ? 1 : 0;
    EXPECT_EQ(asides, 2);
}

// The child (SettingsCrashChild) saves round after round of values, each round with one number n in every
// key, and prints "round n" after each save. Killed at any moment, it must leave a file holding one whole
// round.
TEST_F(UserDefaultsTest, AProcessKilledInTheMiddleOfABurstLeavesAWholeFile)
{
    {
        UserDefaults defaults;
        // Puts a complete file with round 0 in place, so a round of 1 or more below can only have
        // come from the child.
        defaults.setInteger("round", 0);
    }
    // The child is killed after at least 2, 4 and then 6 reported rounds, so the kills fall at
    // different points of its work.
    for (int kill = 1; kill <= 3; ++kill) {
        test::RunningProgram child({CORVANE_SETTINGS_CRASH_CHILD});
        int rounds = 0;
        while (rounds < 2 * kill) {
            // No line means that the output ended or the time ran out; the loop stops, and the
            // assertion after it reports the failure.
            const auto line = child.readLine(std::chrono::seconds(10));
            if (!line)
                break;
            rounds += line->starts_with("round ") ? 1 : 0;
        }
        ASSERT_GE(rounds, 2 * kill) << "the child did not save its rounds";
        child.kill(); // SIGKILL

        const auto values = UserDefaults::decode(readSettingsFile());
        // Has to stop the test here, since the lines below dereference the decoded value.
        ASSERT_TRUE(values) << readSettingsFile().left(200).toStdString();
        const std::int64_t round = (*values)["round"].get<std::int64_t>();
        EXPECT_GE(round, 1);
        // A file mixed from two rounds would show a key whose number differs from "round".
        for (int key = 0; key < 50; ++key)
            EXPECT_EQ((*values)["key." + std::to_string(key)], round) << "key " << key;
        // The letter follows from the round, for example round 27 gives 'b' (27 % 26 = 1), so a
        // payload that is cut short or left from a neighbouring round is noticed.
        EXPECT_EQ((*values)["payload"], std::string(200000, static_cast<char>('a' + round % 26)));
    }
}

} // namespace
} // namespace corvane
