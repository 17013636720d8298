#pragma once

// Corvane's settings store: one JSON object in a file of its own (AppPaths::settingsFile()), kept in memory
// and saved whole. Every key holds a typed value: a Boolean, a 64-bit integer, a double, a text (UTF-8), data
// (bytes), an array or a dictionary, each kept as what it was set as. In the file, data is an object whose
// one member "$data" holds the bytes' Base64; every other value is its plain JSON form.
//
// Beside the stored values stands a registration domain: defaults registered at start, held in memory only
// and never saved. A read finds the stored value first, else the registered one, so removing a stored key
// makes it read as its default again.
//
// The typed reads convert as the platform's settings do: an integer reads as a double and a double as an
// integer (truncated toward zero, saturated, NaN as 0), a number or a Boolean as a Boolean (not zero is true)
// and a Boolean as the number 1 or 0; anything else reads as 0, false or nothing. A null member of the file
// reads as absent.
//
// Writing: a setter changes memory at once, so a read right after it sees the new value, on every thread.
// The file follows shortly after on the store's own writer thread ("app.corvane.settings"), one write for a
// burst of changes, and again on flush() and when the store goes. Each write replaces the file atomically
// (QSaveFile, mode 0600, missing folders made 0700), so a crash leaves either the previous file or the new
// one. A failed write goes to the system log and leaves the previous file as it was; the next change or
// flush tries again.
//
// A file that is there but not a JSON object is renamed to "settings.json.unreadable-<UTC time>" beside it,
// never overwritten, and the run starts with nothing stored. When even that rename fails, nothing is saved
// during this run (the system log says why), so the user's file is never replaced unseen.
//
// Every member is safe from any thread. Reads and setters never wait on the disk; the constructor reads the
// file, and flush() and the destructor write it. One store per file and process.

#include "Platform/AppPaths.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace corvane {

class UserDefaults {
public:
    // A value of the store; data is a JSON binary value (Value::binary(bytes)).
    using Value = nlohmann::json;

    // Replaces the file at `path` with `bytes` in one step. Gives why it failed, or nothing when it
    // succeeded.
    using FileWriter = std::function<std::optional<QString>(const QString &path, const QByteArray &bytes)>;

    struct Options {
        QString path = AppPaths::settingsFile();
        // How long the writer waits after the first change of a burst before it writes the file.
        std::chrono::milliseconds coalescing{300};
        FileWriter writer = writeAtomically;
    };

    // Reads the settings file of the options (by default AppPaths::settingsFile()). Blocks on the disk.
    UserDefaults();
    explicit UserDefaults(Options options);
    // Writes what has not been written yet. Blocks on the disk.
    ~UserDefaults();
    UserDefaults(const UserDefaults &) = delete;
    UserDefaults &operator=(const UserDefaults &) = delete;

    // Adds `defaults` (a JSON object of key and value) to the registration domain; a key registered again
    // takes the new value.
    void registerDefaults(const Value &defaults);

    // The stored value of `key`, else its registered default, else nothing.
    std::optional<Value> object(std::string_view key) const;
    // The stored value of `key` alone (what the file holds or will hold), not its registered default.
    std::optional<Value> storedValue(std::string_view key) const;

    bool boolValue(std::string_view key) const;
    std::int64_t integerValue(std::string_view key) const;
    double doubleValue(std::string_view key) const;
    std::optional<std::string> text(std::string_view key) const;
    std::optional<QByteArray> data(std::string_view key) const;
    // An array, or nothing when the value is none.
    std::optional<Value> array(std::string_view key) const;
    // The texts of the array under `key`; empty when it is missing or any element is no text.
    std::vector<std::string> textArray(std::string_view key) const;
    // A dictionary (a JSON object that is not a data value), or nothing.
    std::optional<Value> dictionary(std::string_view key) const;

    void setBool(std::string_view key, bool value);
    void setInteger(std::string_view key, std::int64_t value);
    void setDouble(std::string_view key, double value);
    void setText(std::string_view key, std::string_view value);
    void setData(std::string_view key, const QByteArray &value);
    // Stores any value (arrays and dictionaries); a null value removes the key.
    void set(std::string_view key, Value value);
    void remove(std::string_view key);

    // Whether the settings file was there when the store was made (also when it was unreadable).
    bool fileExistedAtStart() const { return fileExistedAtStart_; }
    const QString &path() const { return path_; }

    // Writes the stored values now unless the file already holds them. Blocks on the disk; returns whether
    // the file holds the values as they were when it was called.
    bool flush();

    // The file's text for `values` (a JSON object), and the values a file's text holds (none unless it is a
    // JSON object). Pure.
    static QByteArray encode(const Value &values);
    static std::optional<Value> decode(const QByteArray &text);

    // The standard writer: QSaveFile, mode 0600, missing folders made with mode 0700.
    static std::optional<QString> writeAtomically(const QString &path, const QByteArray &bytes);

private:
    void load();
    void changed(std::unique_lock<std::mutex> &lock);
    void runWriter(std::stop_token stop);

    const QString path_;
    const std::chrono::milliseconds coalescing_;
    const FileWriter writer_;
    bool fileExistedAtStart_ = false;
    bool savingBlocked_ = false;

    // The stored values and the registration domain, each a JSON object; held apart so that this header needs
    // only the JSON library's declarations.
    struct Domains;

    mutable std::mutex mutex_; // guards the members below it up to writeMutex_
    const std::unique_ptr<Domains> domains_;
    std::uint64_t generation_ = 0; // raised by every change
    bool writePending_ = false;
    std::condition_variable_any wake_;

    std::mutex writeMutex_;             // held across one write of the file
    std::uint64_t savedGeneration_ = 0; // under writeMutex_: the generation the file holds

    std::jthread writerThread_;
};

} // namespace corvane
