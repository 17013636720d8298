/*
 * Checks how StylingModel keeps an ordered list of rules and saves it through the settings store.
 * Each test builds a model over the fixture's StylingStore, changes it through add, move, update,
 * remove or setRules, and compares the model's list with what StylingStore reads back from the
 * settings file. Parameter rows cover the index arithmetic of move and the stored values that
 * cannot be read. A stored value has to be in place before the model is built, as the model takes
 * its list from the store when it is made.
 */
#include "Corvane/Styling/StylingModel.h"

#include "tests/Corvane/Styling/StylingTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QSignalSpy>

namespace corvane {
namespace {

// Each call draws a new random identifier, so two rules with the same mask and label are still
// different rules, and a rule made here is unknown to a model until it is added.
StylingRule rule(const char *mask, const char *label)
{
    return StylingRule{Uuid::random(), mask, "green", "doc.text", label};
}

// Expected lists are written as labels, in order, because the random identifiers cannot be spelled
// out beforehand.
std::vector<std::string> labels(const StylingRules &rules)
{
    std::vector<std::string> result;
    for (const StylingRule &r : rules.rules)
        result.push_back(r.label);
    return result;
}

// The order of the members matters: QCoreApplication keeps referring to argc and argv as long as
// it lives, so they are members declared above it.
class StylingModelTest : public ::testing::Test {
protected:
    int argc = 1;
    // Seventeen characters and the closing zero.
    char name[18] = "StylingModelTests";
    char *argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    test::StylingStore store;
};

TEST_F(StylingModelTest, StartsEmptyWithoutAStoredValueAndStoresNothing)
{
    StylingModel model(store.defaults);
    EXPECT_TRUE(model.rules().rules.empty());
    // Building a model must not write: the key is still absent from the file after a flush.
    EXPECT_EQ(store.fileValue(StylingModel::storageKey), std::nullopt);
}

// Every operation stores the whole list at once; a new model reads the same list back.
TEST_F(StylingModelTest, OperationsStoreTheListAsTheyChangeIt)
{
    StylingModel model(store.defaults);
    model.add(rule("*.a", "a"));
    model.add(rule("*.b", "b"));
    model.add(rule("*.c", "c"));
    EXPECT_EQ(store.fileRules(), model.rules());

    // Lifts the rule at index 2 and puts it before the one at index 0, so a, b, c becomes c, a, b.
    model.move({2}, 0);
    EXPECT_EQ(labels(model.rules()), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(store.fileRules(), model.rules());

    // The copy keeps its identifier, by which update finds the rule to replace. After the move,
    // index 1 holds a.
    StylingRule changed = model.rules().rules[1];
    changed.mask = "*.aa";
    model.update(changed);
    EXPECT_EQ(store.fileRules()->rules[1].mask, "*.aa");

    model.remove(model.rules().rules[0].id);
    EXPECT_EQ(labels(*store.fileRules()), (std::vector<std::string>{"a", "b"}));

    StylingModel reread(store.defaults);
    EXPECT_EQ(reread.rules(), model.rules());
}

// Both offsets and destination are positions in the list a, b, c, d as it was before the move.
struct MoveRow {
    const char *name;
    std::vector<int> offsets;
    int destination;
    std::vector<std::string> expected;
};

class StylingModelMoveTest : public StylingModelTest, public ::testing::WithParamInterface<MoveRow> {};

TEST_P(StylingModelMoveTest, MovesBeforeTheRuleThatWasAtTheDestination)
{
    StylingModel model(store.defaults);
    model.setRules(StylingRules{{rule("1", "a"), rule("2", "b"), rule("3", "c"), rule("4", "d")}});
    model.move(GetParam().offsets, GetParam().destination);
    EXPECT_EQ(labels(model.rules()), GetParam().expected);
}

// The destination counts the rules before any is lifted out. firstDownOne takes a from 0 to 2,
// which is before c, and gives b, a, c, d. twoKeepTheirOrder lists 3 before 0, yet a and d arrive
// before c in list order: b, a, d, c. Offsets -1 and 9 name no rule and are skipped, so only c
// moves. A destination of 99 acts like 4, the end.
INSTANTIATE_TEST_SUITE_P(
    Positions, StylingModelMoveTest,
    ::testing::Values(MoveRow{"lastToTop", {3}, 0, {"d", "a", "b", "c"}},
                      MoveRow{"firstToEnd", {0}, 4, {"b", "c", "d", "a"}},
                      MoveRow{"firstDownOne", {0}, 2, {"b", "a", "c", "d"}},
                      MoveRow{"ontoItself", {1}, 1, {"a", "b", "c", "d"}},
                      MoveRow{"twoKeepTheirOrder", {3, 0}, 2, {"b", "a", "d", "c"}},
                      MoveRow{"outsideOffsetsPassedOver", {-1, 9, 2}, 0, {"c", "a", "b", "d"}},
                      MoveRow{"destinationBeyondTheEnd", {0}, 99, {"b", "c", "d", "a"}}),
    [](const ::testing::TestParamInfo<MoveRow> &info) { return std::string(info.param.name); });

TEST_F(StylingModelTest, RemovesByIdentifierAloneAndUpdatesOnlyAKnownRule)
{
    StylingModel model(store.defaults);
    model.add(rule("*.txt", "first"));
    model.add(rule("*.txt", "second"));
    // The two masks are equal, so only the identifier can tell which rule goes.
    model.remove(model.rules().rules[1].id);
    EXPECT_EQ(labels(*store.fileRules()), (std::vector<std::string>{"first"}));

    QSignalSpy changed(&model, &StylingModel::rulesChanged);
    // This rule has an identifier the model has never seen, so it is neither put in place of
    // another nor appended, and no signal is sent.
    model.update(rule("*.md", "unknown"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(labels(model.rules()), (std::vector<std::string>{"first"}));
}

TEST_F(StylingModelTest, TellsObserversOnlyOfADifferentList)
{
    StylingModel model(store.defaults);
    QSignalSpy changed(&model, &StylingModel::rulesChanged);
    model.setRules(StylingRules::suggested());
    // The suggested set compares equal each time it is made, identifiers included, so the second
    // assignment changes nothing and the count stays at 1.
    model.setRules(StylingRules::suggested());
    EXPECT_EQ(changed.count(), 1);
    model.setRules({});
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(store.fileValue(StylingModel::storageKey), std::nullopt) << "assigning does not save";
}

struct UnreadableRow {
    const char *name;
    UserDefaults::Value stored;
};

class StylingModelUnreadableTest : public StylingModelTest,
                                   public ::testing::WithParamInterface<UnreadableRow> {};

// What cannot be read gives the empty list, stays untouched until the first save, and is then kept aside.
TEST_P(StylingModelUnreadableTest, KeepsTheStoredValueAsideAtTheFirstSave)
{
    store.defaults.set(StylingModel::storageKey, GetParam().stored);
    StylingModel model(store.defaults);
    EXPECT_TRUE(model.rules().rules.empty());
    EXPECT_EQ(store.fileValue(StylingModel::storageKey), GetParam().stored);
    EXPECT_EQ(store.fileValue(StylingModel::unreadableKey), std::nullopt);

    // Saving replaces the value under storageKey, so the unreadable one has to be copied to
    // unreadableKey as part of the same operation or it would be lost.
    model.add(rule("*.txt", "text"));
    EXPECT_EQ(store.fileValue(StylingModel::unreadableKey), GetParam().stored);
    ASSERT_TRUE(store.fileRules());
    EXPECT_EQ(labels(*store.fileRules()), (std::vector<std::string>{"text"}));
}

// Makes a binary value, the kind in which the rules are stored; a value made from plain text is of
// another kind.
UserDefaults::Value bytes(std::string_view text)
{
    return UserDefaults::Value::binary(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Each row fails for its own reason: JSON that parses but has a rule without a label, bytes that
// are no JSON, and a well-formed empty list stored as text. In the last row only the kind of the
// value is wrong.
INSTANTIATE_TEST_SUITE_P(
    Stored, StylingModelUnreadableTest,
    ::testing::Values(
        UnreadableRow{"ruleWithoutLabel",
                      bytes(R"({"rules":[{"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","mask":"*.c",)"
                            R"("colorName":"blue","symbolName":"x"}]})")},
        UnreadableRow{"notJson", bytes("rules")},
        UnreadableRow{"textInsteadOfData", UserDefaults::Value(R"({"rules":[]})")}),
    [](const ::testing::TestParamInfo<UnreadableRow> &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
