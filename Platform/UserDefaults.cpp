/*
 * Keeps settings in memory as JSON values and saves them to one file in the background. Reads look
 * in the stored values first and then in the registered defaults, which are never written. A
 * change to the stored values raises a generation number under mutex_ and wakes the writer thread,
 * which waits for a burst to pass and calls flush. Flush copies the values under mutex_ and writes
 * the copy under writeMutex_ alone, so a slow disk does not hold up readers. Loading happens in
 * the constructor, before that thread exists.
 */
#include "Platform/UserDefaults.h"

#include "TransferCore/FileTools/SaturatingSum.h"
#include "TransferCore/SystemLog.h"
#include "TransferCore/ThreadName.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/stat.h>

namespace corvane {

namespace {

constexpr std::string_view logCategory = "UserDefaults";
constexpr std::string_view dataMember = "$data";

void logError(const QString &message)
{
    SystemLog::write(SystemLog::Level::error, logCategory, message.toStdString());
}

// Data values become {"$data": Base64} objects, recursively.
UserDefaults::Value toFileForm(const UserDefaults::Value &value)
{
    using Value = UserDefaults::Value;
    // JSON text has no binary type, hence the wrapper: the bytes 01 02 03 become {"$data":
    // "AQID"}.
    if (value.is_binary()) {
        const auto &bytes = value.get_binary();
        const QByteArray raw(reinterpret_cast<const char *>(bytes.data()),
                             static_cast<qsizetype>(bytes.size()));
        // nlohmann reads a list of pairs whose first items are texts as an object, so the double
        // braces give one member and not an array.
        return Value{{dataMember, raw.toBase64().toStdString()}};
    }
    if (value.is_array()) {
        Value result = Value::array();
        for (const auto &element : value)
            result.push_back(toFileForm(element));
        return result;
    }
    if (value.is_object()) {
        Value result = Value::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            result[it.key()] = toFileForm(it.value());
        return result;
    }
    return value;
}

// The inverse: an object whose one member "$data" is valid Base64 text is data; everything else stays.
UserDefaults::Value fromFileForm(UserDefaults::Value value)
{
    using Value = UserDefaults::Value;
    // The size check comes before begin() is read, since an empty object has no first member. An
    // object with further members beside "$data" stays a dictionary.
    if (value.is_object() && value.size() == 1 && value.begin().key() == dataMember &&
        value.begin().value().is_string()) {
        const auto &text = value.begin().value().get_ref<const std::string &>();
        // Without the abort option Qt skips characters outside the alphabet, and nearly any text
        // would pass as data. With it, a failed decoding leaves the object as it was.
        const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            return Value::binary(
                Value::binary_t::container_type(decoded.decoded.begin(), decoded.decoded.end()));
        return value;
    }
    if (value.is_array() || value.is_object()) {
        for (auto &element : value)
            element = fromFileForm(std::move(element));
    }
    return value;
}

// Makes every missing folder of `folder` with mode 0700.
std::optional<QString> makeFolders(const std::filesystem::path &folder)
{
    std::filesystem::path partial;
    for (const auto &component : folder) {
        partial /= component;
        // Folders that exist, the root among them, answer EEXIST and keep their modes.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return QStringLiteral("could not make the folder %1: %2")
                .arg(QString::fromStdString(partial.string()), QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    return std::nullopt;
}

// Moves an unreadable settings file aside without replacing anything there; gives the new name.
std::optional<QString> moveAside(const QString &path, QString &error)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QByteArray from = QFile::encodeName(path);
    for (int attempt = 1; attempt <= 100; ++attempt) {
        // Names tried in order are "<path>.unreadable-<stamp>", then the same with "-2", and so on
        // to "-100". The suffix matters when two files are set aside within one second.
        QString target = path + QStringLiteral(".unreadable-") + stamp;
        if (attempt > 1)
            target += QStringLiteral("-%1").arg(attempt);
        // RENAME_NOREPLACE makes the existence check and the rename one step, so a file that
        // appears in between is not overwritten.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, QFile::encodeName(target).constData(),
                        RENAME_NOREPLACE) == 0)
            return target;
        // Only a taken name is worth another attempt; any other error would meet the next name as
        // well.
        if (errno != EEXIST) {
            error = QString::fromLocal8Bit(std::strerror(errno));
            return std::nullopt;
        }
    }
    error = QStringLiteral("every name for the unreadable file is taken");
    return std::nullopt;
}

} // namespace

// Both members are guarded by mutex_ once the writer thread runs. They start as empty objects, not
// null, so that saving after the last key is removed writes an object, which decode accepts.
struct UserDefaults::Domains {
    Value stored = Value::object();
    Value registered = Value::object();
};

UserDefaults::UserDefaults() : UserDefaults(Options{}) {}

// Load must finish before the thread starts, because it fills the stored values without taking
// mutex_.
UserDefaults::UserDefaults(Options options)
    : path_(std::move(options.path)), coalescing_(options.coalescing), writer_(std::move(options.writer)),
      domains_(std::make_unique<Domains>())
{
    load();
    writerThread_ = std::jthread([this](std::stop_token stop) { runWriter(std::move(stop)); });
}

// A stopped writer thread returns without saving, even in the middle of its burst wait, so the
// flush after the join is what writes the last changes. It does nothing when all of them are
// already saved.
UserDefaults::~UserDefaults()
{
    writerThread_.request_stop();
    if (writerThread_.joinable())
        writerThread_.join();
    flush();
}

void UserDefaults::load()
{
    QFile file(path_);
    fileExistedAtStart_ = file.exists();
    if (!fileExistedAtStart_)
        return;
    std::optional<Value> values;
    // A file that cannot be opened takes the same way as one that does not parse, and so does an
    // empty file: values stays unset and the file is moved aside.
    if (file.open(QIODevice::ReadOnly))
        values = decode(file.readAll());
    if (values) {
        domains_->stored = std::move(*values);
        return;
    }
    QString error;
    if (const auto target = moveAside(path_, error)) {
        logError(QStringLiteral("the settings file %1 could not be read; it was moved to %2 and the settings "
                                "start from their defaults")
                     .arg(path_, *target));
        return;
    }
    // The old file is still at path_, and this flag makes flush refuse to write over it. Changes
    // then live in memory only.
    savingBlocked_ = true;
    logError(QStringLiteral("the settings file %1 could not be read and could not be moved aside (%2); the "
                            "settings start from their defaults and are not saved during this run")
                 .arg(path_, error));
}

// Merges by top-level key: a later call replaces the whole value of a key it names and leaves the
// others. It does not go through changed, so registering causes no save.
void UserDefaults::registerDefaults(const Value &defaults)
{
    if (!defaults.is_object())
        return;
    std::lock_guard lock(mutex_);
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        domains_->registered[it.key()] = it.value();
}

// Returns a copy made under the lock, so the caller can use it while other threads change the
// settings. The typed getters below build on this and do not lock for themselves; mutex_ is not
// recursive.
std::optional<UserDefaults::Value> UserDefaults::object(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    if (auto it = domains_->stored.find(key); it != domains_->stored.end())
        return *it;
    if (auto it = domains_->registered.find(key); it != domains_->registered.end())
        return *it;
    return std::nullopt;
}

std::optional<UserDefaults::Value> UserDefaults::storedValue(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    if (auto it = domains_->stored.find(key); it != domains_->stored.end())
        return *it;
    return std::nullopt;
}

// Numbers count as true when not zero. Text does not convert, so a stored "true" gives false, as a
// missing key does.
bool UserDefaults::boolValue(std::string_view key) const
{
    const auto value = object(key);
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number_integer())
        return value->get<std::int64_t>() != 0;
    if (value->is_number_float())
        return value->get<double>() != 0.0;
    return false;
}

std::int64_t UserDefaults::integerValue(std::string_view key) const
{
    const auto value = object(key);
    if (!value)
        return 0;
    // Must come before the is_number_integer test, which is true for unsigned numbers too.
    // 18446744073709551615 gives 9223372036854775807 here, where the plain conversion below would
    // give -1. The parser stores non-negative integers as unsigned, so values read from the file
    // usually take this branch.
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        return number > max ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(number);
    }
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    if (value->is_number_float())
        return saturatingInteger(value->get<double>());
    if (value->is_boolean())
        return value->get<bool>() ? 1 : 0;
    return 0;
}

double UserDefaults::doubleValue(std::string_view key) const
{
    const auto value = object(key);
    if (!value)
        return 0.0;
    // Integers beyond 2^53 are rounded to the nearest double: 9007199254740993 comes back as
    // 9007199254740992.
    if (value->is_number())
        return value->get<double>();
    if (value->is_boolean())
        return value->get<bool>() ? 1.0 : 0.0;
    return 0.0;
}

std::optional<std::string> UserDefaults::text(std::string_view key) const
{
    const auto value = object(key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<QByteArray> UserDefaults::data(std::string_view key) const
{
    const auto value = object(key);
    if (!value || !value->is_binary())
        return std::nullopt;
    const auto &bytes = value->get_binary();
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

std::optional<UserDefaults::Value> UserDefaults::array(std::string_view key) const
{
    auto value = object(key);
    if (!value || !value->is_array())
        return std::nullopt;
    return value;
}

std::vector<std::string> UserDefaults::textArray(std::string_view key) const
{
    std::vector<std::string> texts;
    const auto stored = array(key);
    if (!stored)
        return texts;
    for (const auto &element : *stored) {
        // One element of another type empties the whole result, so callers never see a shortened
        // list; they cannot tell it from a missing key either.
        if (!element.is_string())
            return {};
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

std::optional<UserDefaults::Value> UserDefaults::dictionary(std::string_view key) const
{
    auto value = object(key);
    if (!value || !value->is_object())
        return std::nullopt;
    return value;
}

void UserDefaults::setBool(std::string_view key, bool value)
{
    set(key, Value(value));
}

void UserDefaults::setInteger(std::string_view key, std::int64_t value)
{
    set(key, Value(value));
}

void UserDefaults::setDouble(std::string_view key, double value)
{
    set(key, Value(value));
}

void UserDefaults::setText(std::string_view key, std::string_view value)
{
    set(key, Value(std::string(value)));
}

void UserDefaults::setData(std::string_view key, const QByteArray &value)
{
    set(key, Value::binary(Value::binary_t::container_type(value.begin(), value.end())));
}

void UserDefaults::set(std::string_view key, Value value)
{
    // Null means absence, here as in decode, so no top-level null is ever stored and the
    // registered default shows through again.
    if (value.is_null()) {
        remove(key);
        return;
    }
    std::unique_lock lock(mutex_);
    // The old value is not compared, so setting an equal one still leads to a save.
    domains_->stored[std::string(key)] = std::move(value);
    changed(lock);
}

void UserDefaults::remove(std::string_view key)
{
    std::unique_lock lock(mutex_);
    // Removing a key that is not stored raises no generation and wakes nobody.
    if (auto it = domains_->stored.find(key); it != domains_->stored.end()) {
        domains_->stored.erase(it);
        changed(lock);
    }
}

// Takes over a lock that is held and returns with it released, so callers must be done with
// domains_ by then. Notifying after the unlock spares the woken thread a wait for the mutex.
void UserDefaults::changed(std::unique_lock<std::mutex> &lock)
{
    ++generation_;
    writePending_ = true;
    lock.unlock();
    wake_.notify_one();
}

void UserDefaults::runWriter(std::stop_token stop)
{
    setCurrentThreadName("app.corvane.settings");
    std::unique_lock lock(mutex_);
    while (wake_.wait(lock, stop, [this] { return writePending_; })) {
        // Let the rest of the burst arrive; a stop ends the wait and the destructor writes.
        wake_.wait_for(lock, stop, coalescing_, [] { return false; });
        if (stop.stop_requested())
            return;
        // Cleared before the save, so a change that arrives while flush runs sets it again and
        // gets a round of its own.
        writePending_ = false;
        // Flush locks mutex_ itself and would deadlock if it were still held here.
        lock.unlock();
        flush();
        lock.lock();
    }
}

bool UserDefaults::flush()
{
    // Held through the whole save, so that of two callers the later one cannot be overtaken by an
    // older snapshot. The order is writeMutex_ first, then mutex_; taking them the other way round
    // elsewhere could deadlock.
    std::lock_guard writing(writeMutex_);
    Value snapshot;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        // With nothing new the disk is not touched. The result is still false when saving is
        // blocked.
        if (generation_ == savedGeneration_)
            return !savingBlocked_;
        if (savingBlocked_)
            return false;
        snapshot = domains_->stored;
        generation = generation_;
    }
    if (const auto error = writer_(path_, encode(snapshot))) {
        logError(QStringLiteral("the settings could not be saved to %1: %2").arg(path_, *error));
        // The saved generation stays behind, so the next flush tries again; the writer thread
        // itself does so only after another change.
        return false;
    }
    // Records the generation of the snapshot, not the current one: if generation 7 was written
    // while a setter made it 8, the next flush still sees a difference.
    savedGeneration_ = generation;
    return true;
}

QByteArray UserDefaults::encode(const Value &values)
{
    // A text that is not valid UTF-8 is written with replacement characters rather than failing the file.
    return QByteArray::fromStdString(toFileForm(values).dump(2, ' ', false, Value::error_handler_t::replace) +
                                     "\n");
}

std::optional<UserDefaults::Value> UserDefaults::decode(const QByteArray &text)
{
    Value values = Value::parse(text.constBegin(), text.constEnd(), nullptr, /*allow_exceptions=*/false);
    // With exceptions off, a syntax error gives a discarded value, which is no object either; this
    // one test rejects broken text, empty text and valid JSON such as [1].
    if (!values.is_object())
        return std::nullopt;
    for (auto it = values.begin(); it != values.end();) {
        // Only top-level nulls are dropped; those inside arrays and dictionaries stay. Erase
        // returns the next position, hence no increment in that branch.
        if (it->is_null())
            it = values.erase(it);
        else
            ++it;
    }
    return fromFileForm(std::move(values));
}

std::optional<QString> UserDefaults::writeAtomically(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    if (auto error = makeFolders(QFile::encodeName(info.absolutePath()).toStdString()))
        return error;
    // QSaveFile writes to a temporary file and puts it in place on commit, so until then a failure
    // leaves the previous settings intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // Narrowed before the first byte is written, so the contents never sit in a file that others
    // may read.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    // A short write counts as a failure; committing it would replace good settings with a cut-off
    // file.
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace corvane
