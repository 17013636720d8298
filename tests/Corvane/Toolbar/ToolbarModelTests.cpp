// The button bar's model over a real settings file: what it starts with, what each operation writes, the
// strict import, and a stored value it cannot read kept aside.

#include "Corvane/Toolbar/ToolbarModel.h"

#include "tests/Corvane/Styling/StylingTestSupport.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QSignalSpy>

namespace corvane {
namespace {

// Checks the button bar's model against the settings file behind it, so that what is held in
// memory and what is written can be told apart. The tests fill the store first where they need a
// stored bar, make a model over its defaults, change it, and compare items() with the bytes the
// file then holds. A second model over the same defaults shows what would be read back. Two
// parameterised suites cover files that an import refuses and stored values that cannot be read.
// Buttons made here carry their path as tooltip, so a list of tooltips is enough to check an
// order.
ToolbarItem jump(const char *path, Uuid id = Uuid::random())
{
    return ToolbarItem{id, ToolbarItem::Jump{path}, "folder", path};
}

std::vector<std::string> tooltips(const std::vector<ToolbarItem> &items)
{
    std::vector<std::string> result;
    for (const ToolbarItem &item : items)
        result.push_back(item.tooltip);
    return result;
}

// The bar is stored as data, so the text is wrapped as a binary value. The same characters stored
// as a text value count as unreadable, as the TextInsteadOfData row below shows.
UserDefaults::Value bytes(std::string_view text)
{
    return UserDefaults::Value::binary(std::vector<std::uint8_t>(text.begin(), text.end()));
}

class ToolbarModelTest : public ::testing::Test {
protected:
    // The stored bar's bytes as the settings file holds them, none when it holds no data there.
    std::optional<std::string> storedBytes()
    {
        // A missing value and one of another type both give none, so a comparison with the model's
        // document fails in either case.
        const std::optional<UserDefaults::Value> value = store.fileValue(ToolbarModel::itemsKey);
        if (!value || !value->is_binary())
            return std::nullopt;
        return std::string(value->get_binary().begin(), value->get_binary().end());
    }

    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // are members and stand before it. The array holds the 17 letters of the name and the closing
    // zero.
    int argc = 1;
    char name[18] = "ToolbarModelTests";
    char *argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    test::StylingStore store;
};

TEST_F(ToolbarModelTest, StartsWithTheSuggestedBarShownAndWritesNothing)
{
    ToolbarModel model(store.defaults);
    // With nothing stored the suggested bar stands in, and the two checks of the file below show
    // that making the model does not save it.
    EXPECT_EQ(model.items(), ToolbarFile::suggested());
    EXPECT_TRUE(model.isVisible());
    EXPECT_TRUE(model.isShown());
    EXPECT_EQ(store.fileValue(ToolbarModel::itemsKey), std::nullopt);
    EXPECT_EQ(store.fileValue(ToolbarModel::visibleKey), std::nullopt) << "the default is registered only";
}

TEST_F(ToolbarModelTest, StoredEmptyBarStaysEmptyAndIsNotShown)
{
    // An empty array is a readable bar, so the suggested one does not replace it. The bar is still
    // set visible, but isShown() also needs at least one button and is therefore false.
    store.defaults.set(ToolbarModel::itemsKey, bytes("[]"));
    ToolbarModel model(store.defaults);
    EXPECT_TRUE(model.items().empty());
    EXPECT_TRUE(model.isVisible());
    EXPECT_FALSE(model.isShown());
}

TEST_F(ToolbarModelTest, VisibilityIsWrittenEveryTimeItIsSet)
{
    ToolbarModel model(store.defaults);
    QSignalSpy changed(&model, &ToolbarModel::visibleChanged);
    // The bar is visible already, so this sets the value it has: the file gets it all the same,
    // while the signal stays silent until the value really changes.
    model.setVisible(true);
    EXPECT_EQ(store.fileValue(ToolbarModel::visibleKey), UserDefaults::Value(true));
    EXPECT_EQ(changed.count(), 0);
    model.setVisible(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(model.isShown());
    // A model made afresh has only the stored value to go by, so this proves that false was saved.
    EXPECT_FALSE(ToolbarModel(store.defaults).isVisible());
}

// Each operation writes the whole bar; the stored bytes are exactly the bar's document, and a new model
// reads the same bar back.
TEST_F(ToolbarModelTest, OperationsStoreTheBarAsTheyChangeIt)
{
    ToolbarModel model(store.defaults);
    // Starts from an empty bar so that the three buttons added are the whole of it. The first
    // add() is also the first save.
    model.setItems({});
    EXPECT_EQ(store.fileValue(ToolbarModel::itemsKey), std::nullopt) << "assigning does not save";
    model.add(jump("/a"));
    model.add(jump("/b"));
    model.add(jump("/c"));
    EXPECT_EQ(storedBytes(), model.document()->toStdString());

    // The last of /a, /b, /c goes to the front, giving /c, /a, /b.
    model.move({2}, 0);
    EXPECT_EQ(tooltips(model.items()), (std::vector<std::string>{"/c", "/a", "/b"}));
    // The target counts positions before the row is taken out: /c leaves row 0 of /c, /a, /b and
    // lands before the button that was at 2, giving /a, /c, /b. Counted after the removal it would
    // have ended last.
    model.move({0}, 2);
    EXPECT_EQ(tooltips(model.items()), (std::vector<std::string>{"/a", "/c", "/b"}));
    EXPECT_EQ(ToolbarModel(store.defaults).items(), model.items());
}

TEST_F(ToolbarModelTest, RepeatedIdentifiersAreAllRemovedAndOnlyTheFirstUpdated)
{
    const Uuid twice = Uuid::random();
    ToolbarModel model(store.defaults);
    const std::vector<ToolbarItem> bar{jump("/1", twice), jump("/2"), jump("/3", twice)};
    // The import takes a bar in which two buttons share an identifier, and 0 is its result for
    // success.
    ASSERT_EQ(model.importItems(QByteArray::fromStdString(*ToolbarFile::encode(bar))), 0);

    // This is a copy of the third button, so the update puts its tooltip /3 and the new symbol at
    // position 0 and leaves the third itself as it was.
    ToolbarItem changed = bar[2];
    changed.symbolName = "star";
    model.update(changed);
    EXPECT_EQ(model.items()[0], changed) << "the first with the identifier is replaced";
    EXPECT_EQ(model.items()[2], bar[2]);

    const std::optional<std::string> before = storedBytes();
    // jump() draws a random identifier here, so no button of the bar matches it.
    model.update(jump("/nowhere"));
    EXPECT_EQ(storedBytes(), before) << "an unknown identifier writes nothing";

    // Takes out positions 0 and 2 in one call, which leaves /2 alone.
    model.remove(twice);
    EXPECT_EQ(tooltips(model.items()), (std::vector<std::string>{"/2"}));
    EXPECT_EQ(storedBytes(), model.document()->toStdString());
}

TEST_F(ToolbarModelTest, ImportReplacesTheBarAndSavesItButLeavesVisibility)
{
    ToolbarModel model(store.defaults);
    // Hidden beforehand, since a bar that was visible anyway could not show whether the import
    // touches the setting.
    model.setVisible(false);
    const QByteArray file = QByteArray::fromStdString(test::readFixture("toolbar/jump.json"));
    EXPECT_EQ(model.importItems(file), 0);
    ASSERT_EQ(model.items().size(), 1u);
    EXPECT_EQ(model.items()[0].action,
              ToolbarItem::Action{ToolbarItem::Jump{"/srv/www/caf\xC3\xA9 \"new\""}});
    EXPECT_EQ(storedBytes(), file.toStdString()) << "the stored value and the file hold the same bytes";
    EXPECT_FALSE(model.isVisible());
}

TEST_F(ToolbarModelTest, LowerCaseIdentifiersAreWrittenBackInUpperCase)
{
    // The identifier is in lower case and the keys are not in alphabetical order. Saving without
    // any edit writes the keys sorted, the identifier in upper case and the slash of /x escaped.
    store.defaults.set(
        ToolbarModel::itemsKey,
        bytes(R"([{"id":"0a1b2c3d-4e5f-4a6b-9c7d-8e9f0a1b2c3d","symbolName":"s","tooltip":"t",)"
              R"("action":{"jump":{"path":"/x"}}}])"));
    ToolbarModel model(store.defaults);
    ASSERT_EQ(model.items().size(), 1u);
    model.save();
    EXPECT_EQ(storedBytes(),
              R"([{"action":{"jump":{"path":"\/x"}},"id":"0A1B2C3D-4E5F-4A6B-9C7D-8E9F0A1B2C3D",)"
              R"("symbolName":"s","tooltip":"t"}])");
}

// A refused import changes neither the bar nor the stored bytes.
class ToolbarModelRefusedImportTest
    : public ToolbarModelTest,
      public ::testing::WithParamInterface<std::pair<const char *, const char *>> {};

TEST_P(ToolbarModelRefusedImportTest, ChangesNothing)
{
    ToolbarModel model(store.defaults);
    // Adding a button saves the bar, so there are stored bytes that a refused import could have
    // changed.
    model.add(jump("/kept"));
    const std::vector<ToolbarItem> bar = model.items();
    const std::optional<std::string> before = storedBytes();
    // The spy starts after the add, whose own change must not be counted.
    QSignalSpy changed(&model, &ToolbarModel::itemsChanged);

    EXPECT_EQ(model.importItems(QByteArray(GetParam().second)), ToolbarModel::refusedImport);
    EXPECT_EQ(model.items(), bar);
    EXPECT_EQ(storedBytes(), before);
    EXPECT_EQ(changed.count(), 0);
}

// The first of each pair becomes part of the test's name, so it may hold only letters and digits
// and must not repeat. One unknown command refuses the whole file, even beside a button that is
// good by itself.
INSTANTIATE_TEST_SUITE_P(
    Files, ToolbarModelRefusedImportTest,
    ::testing::Values(
        std::pair{"NotJson", "not a toolbar"}, std::pair{"AnObject", "{}"}, std::pair{"Empty", ""},
        std::pair{"UnknownCommandBesideAGoodButton",
                  R"([{"id":"0A1B2C3D-4E5F-4A6B-9C7D-8E9F0A1B2C3D","symbolName":"s","tooltip":"t",)"
                  R"("action":{"command":{"_0":"copy"}}},{"id":"1A1B2C3D-4E5F-4A6B-9C7D-8E9F0A1B2C3D",)"
                  R"("symbolName":"s","tooltip":"t","action":{"command":{"_0":"launchRocket"}}}])"},
        std::pair{"BothKinds",
                  R"([{"id":"0A1B2C3D-4E5F-4A6B-9C7D-8E9F0A1B2C3D","symbolName":"s","tooltip":"t",)"
                  R"("action":{"command":{"_0":"copy"},"jump":{"path":"/"}}}])"},
        std::pair{"WithoutTooltip", R"([{"id":"0A1B2C3D-4E5F-4A6B-9C7D-8E9F0A1B2C3D","symbolName":"s",)"
                                    R"("action":{"jump":{"path":"/"}}}])"}),
    [](const auto &info) { return std::string(info.param.first); });

struct UnreadableRow {
    const char *name;
    UserDefaults::Value stored;
};

class ToolbarModelUnreadableTest : public ToolbarModelTest,
                                   public ::testing::WithParamInterface<UnreadableRow> {};

// What cannot be read gives the suggested bar, stays untouched until the first save, and is then kept aside.
TEST_P(ToolbarModelUnreadableTest, KeepsTheStoredValueAsideAtTheFirstSave)
{
    store.defaults.set(ToolbarModel::itemsKey, GetParam().stored);
    ToolbarModel model(store.defaults);
    EXPECT_EQ(model.items(), ToolbarFile::suggested());
    // Making the model and reading its bar must leave the unreadable value where it is, with no
    // copy under the other key yet.
    EXPECT_EQ(store.fileValue(ToolbarModel::itemsKey), GetParam().stored);
    EXPECT_EQ(store.fileValue(ToolbarModel::unreadableKey), std::nullopt);

    // Removing one of the seven suggested buttons is the first save: the old value moves to
    // unreadableKey unchanged, and the six that are left take its place.
    model.remove(model.items()[0].id);
    EXPECT_EQ(store.fileValue(ToolbarModel::unreadableKey), GetParam().stored);
    EXPECT_EQ(storedBytes(), model.document()->toStdString());
    EXPECT_EQ(model.items().size(), 6u);
}

// The last row would be a valid empty bar if it were data. Stored as text it is unreadable, and it
// must be kept aside as text.
INSTANTIATE_TEST_SUITE_P(
    Stored, ToolbarModelUnreadableTest,
    ::testing::Values(UnreadableRow{"NotJson", bytes("toolbar")},
                      UnreadableRow{"AnObject", bytes(R"({"items":[]})")},
                      UnreadableRow{"ButtonWithoutTooltip",
                                    bytes(R"([{"id":"0A1B2C3D-4E5F-4A6B-9C7D-8E9F0A1B2C3D","symbolName":"s",)"
                                          R"("action":{"jump":{"path":"/"}}}])")},
                      UnreadableRow{"TextInsteadOfData", UserDefaults::Value("[]")}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
