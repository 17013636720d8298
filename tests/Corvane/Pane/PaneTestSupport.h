#pragma once

// What the pane tests share: the application object, a settings store in the test's own folder, entries,
// and a recorder of the pane's change signals.

#include "Corvane/Pane/PaneModel.h"
#include "Platform/UserDefaults.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/EnvironmentOverride.h"
#include "tests/support/TempFolder.h"

#include <QFuture>
#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace corvane::test {

inline RemoteEntry fileEntry(std::string name, std::optional<std::int64_t> size = std::nullopt,
                             std::optional<Date> modified = std::nullopt)
{
    return RemoteEntry{std::move(name), RemoteEntry::Kind::file, size, modified, std::nullopt};
}

inline RemoteEntry folderEntry(std::string name, std::optional<std::int64_t> size = std::nullopt)
{
    return RemoteEntry{std::move(name), RemoteEntry::Kind::directory, size, std::nullopt, std::nullopt};
}

inline ListingResult listingOf(std::vector<RemoteEntry> entries, std::int64_t unreadable = 0)
{
    return ListingResult{std::move(entries), unreadable};
}

// Waits (turning the event loop) until the future has finished; false after five seconds.
inline bool finishes(const QFuture<void> &future)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, 5000);
}

// The fields a pane, or one of its parts, announced, in order.
template <typename Model> class FieldRecorder {
public:
    using Field = typename Model::Field;

    explicit FieldRecorder(Model &model)
    {
        QObject::connect(&model, &Model::changed, &context_,
                         [this](Field field) { fields.push_back(field); });
    }

    std::size_t count(Field field) const
    {
        return static_cast<std::size_t>(std::count(fields.begin(), fields.end(), field));
    }
    void clear() { fields.clear(); }

    std::vector<Field> fields;

private:
    QObject context_;
};

using ChangeRecorder = FieldRecorder<PaneModel>;

// A test with the application object and a settings file of its own ($XDG_CONFIG_HOME in its folder).
class PaneTest : public testing::Test {
protected:
    TestApplication application;
    TempFolder configFolder;
    EnvironmentOverride configHome{"XDG_CONFIG_HOME", configFolder.path().string()};
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>();
};

} // namespace corvane::test
