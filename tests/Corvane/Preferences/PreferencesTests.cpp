/*
 * Checks that preferences keep three things in step: the property read through Qt's meta-object
 * system, the value in the settings store and the change signal. One table of properties with keys
 * and defaults drives the broad tests, so a property added to the model needs a row there.
 * Separate cases put odd values into the store before the model is made and check what it reads.
 * The rest cover the order of saving and signalling, a second launch, and the palette that follows
 * the appearance. Each test has its own settings folder, set up before its store is opened.
 */
#include "Corvane/Preferences/Preferences.h"

#include "tests/support/EnvironmentOverride.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>

// GoogleTest finds this through the argument's namespace, and QVariant lives in the global one, so
// it must stay outside corvane. The type name tells an integer 4 from a double 4, and the number
// identifies a value whose text says little.
void PrintTo(const QVariant &value, std::ostream *out)
{
    *out << value.typeName() << " " << value.toString().toStdString() << " (" << value.toInt() << ")";
}

namespace corvane {
namespace {

using Value = UserDefaults::Value;
namespace Keys = PreferenceKeys;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Every property with its key and registered default.
struct PropertyRow {
    const char *property;
    std::string_view key;
    QVariant registered;
};

// Built on the first call and shared by the tests. The first test compares its size with the
// number of declared properties, so a missing row is noticed.
const std::vector<PropertyRow> &properties()
{
    static const std::vector<PropertyRow> rows{
        {"globalTransfers", Keys::globalTransfers, qint64{4}},
        {"transfersPerEndpoint", Keys::transfersPerEndpoint, qint64{2}},
        {"defaultConflictPolicy", Keys::defaultConflictPolicy, QVariant::fromValue(ConflictPolicy::ask)},
        {"showsHiddenFiles", Keys::showsHiddenFiles, false},
        {"usesFunctionKeys", Keys::usesFunctionKeys, true},
        {"searchesAnywhereInName", Keys::searchesAnywhereInName, false},
        {"thumbnailSize", Keys::thumbnailSize, 80.0},
        {"watchesFolders", Keys::watchesFolders, true},
        {"measuresLocalFolders", Keys::measuresLocalFolders, false},
        {"showsExtensionColumn", Keys::showsExtensionColumn, false},
        {"showsAttributesColumn", Keys::showsAttributesColumn, false},
        {"extensionColumnWidth", Keys::extensionColumnWidth, 54.0},
        {"sizeColumnWidth", Keys::sizeColumnWidth, 76.0},
        {"dateColumnWidth", Keys::dateColumnWidth, 150.0},
        {"showsCommandLine", Keys::showsCommandLine, false},
        {"panesAreStacked", Keys::panesAreStacked, false},
        {"appearance", Keys::appearance, QVariant::fromValue(Preferences::Appearance::automatic)},
        {"notifiesOnJobFinish", Keys::notifiesOnJobFinish, false},
        {"showsDockProgress", Keys::showsDockProgress, true},
        {"analyticsOptIn", Keys::analyticsOptIn, false},
        {"completedHistoryDays", Keys::completedHistoryDays, qint64{7}},
    };
    return rows;
}

// The model or group that holds `property`: Preferences itself, its browsing group or its listing group.
QObject &ownerOf(Preferences &preferences, const char *property)
{
    // indexOfProperty also finds inherited properties and gives -1 for unknown ones. Comparing
    // with the offset, where a class's own properties begin, rejects both: in a class derived
    // directly from QObject the offset is 1, so neither objectName at 0 nor -1 passes.
    for (QObject *owner :
         std::initializer_list<QObject *>{&preferences, &preferences.browsing(), &preferences.listing()})
        if (owner->metaObject()->indexOfProperty(property) >= owner->metaObject()->propertyOffset())
            return *owner;
    // The failure is recorded without stopping the test, because the function still has to return
    // a reference.
    ADD_FAILURE() << "no owner holds " << property;
    return preferences;
}

// The properties that Preferences and its groups declare themselves.
int declaredPropertyCount(const QMetaObject &meta)
{
    // The total includes inherited properties and the offset is their number: a class with 8 in
    // total and an offset of 1 declares 7.
    return meta.propertyCount() - meta.propertyOffset();
}

// Each test keeps its settings in a folder of its own.
class PreferencesTest : public ::testing::Test {
protected:
    // The order matters: the folder has to exist before the variable points into it, and the
    // variable has to be set before the store is made. Destruction runs the other way round.
    test::TempFolder folder;
    test::EnvironmentOverride configHome{"XDG_CONFIG_HOME", (folder / "config").string()};
    UserDefaults defaults;
};

TEST_F(PreferencesTest, AnEmptyStoreReadsEveryRegisteredDefaultAndSavesNone)
{
    Preferences preferences(defaults);
    ASSERT_EQ(declaredPropertyCount(Preferences::staticMetaObject) +
                  declaredPropertyCount(BrowsingPreferences::staticMetaObject) +
                  declaredPropertyCount(ListingPreferences::staticMetaObject),
              static_cast<int>(properties().size()));
    for (const auto &row : properties()) {
        EXPECT_EQ(ownerOf(preferences, row.property).property(row.property), row.registered) << row.property;
        // storedValue sees only what was really saved and does not fall back to the registered
        // default, so an empty result proves that reading left nothing behind.
        EXPECT_EQ(defaults.storedValue(row.key), std::nullopt) << row.key;
    }
    // The 21 properties of the table and the schema version, which has a default but no property.
    EXPECT_EQ(Preferences::registeredDefaults().size(), 22u);
    EXPECT_EQ(defaults.object(Keys::schemaVersion), Value(1));
    EXPECT_EQ(defaults.storedValue(Keys::schemaVersion), std::nullopt);
    // Flushing succeeds with nothing to save, and must not create a settings file for defaults
    // alone.
    ASSERT_TRUE(defaults.flush());
    EXPECT_FALSE(std::filesystem::exists(folder / "config" / "Corvane" / "settings.json"));
}

// A value found in the store when the model is made, and what the property reads.
struct ReadCase {
    const char *name;
    std::string_view key;
    Value stored;
    const char *property;
    QVariant expected;
};

// Takes its parameter through the interface so that it can share the fixture with its private
// settings folder.
class PreferencesReadTest : public PreferencesTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(PreferencesReadTest, StoredValuesReadWithTheirClampsAndFallbacksAndStayAsStored)
{
    const auto &row = GetParam();
    // The value is in the store before the model exists, as it would be at a launch.
    defaults.set(row.key, row.stored);
    Preferences preferences(defaults);
    EXPECT_EQ(ownerOf(preferences, row.property).property(row.property), row.expected);
    const auto stored = defaults.storedValue(row.key);
    ASSERT_TRUE(stored);
    // NaN is not equal even to itself, so the comparison in the other branch would fail although
    // the value is unchanged.
    if (row.stored.is_number_float() && std::isnan(row.stored.get<double>()))
        EXPECT_TRUE(std::isnan(stored->get<double>()));
    else
        EXPECT_EQ(*stored, row.stored) << "a value read is never written back";
}

// Thumbnail sizes are held between 48 and 160: 20 reads as 48 and 160.5 as 160. Infinity is not
// clamped to 160 but falls back to the default 80, like NaN. Text in a number's place counts as 0,
// so "6" gives 0 transfers and "120" gives a size of 0, raised to 48. Column widths and counts
// have no range, but widths still replace values that are not finite. Enumeration names must match
// exactly, case included.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreferencesReadTest,
    ::testing::Values(
        ReadCase{"thumbnailBelowRangeIsRaised", Keys::thumbnailSize, 20.0, "thumbnailSize", 48.0},
        ReadCase{"thumbnailAtLowestStays", Keys::thumbnailSize, 48.0, "thumbnailSize", 48.0},
        ReadCase{"thumbnailAboveRangeIsLowered", Keys::thumbnailSize, 500.0, "thumbnailSize", 160.0},
        ReadCase{"thumbnailJustAboveRangeIsLowered", Keys::thumbnailSize, 160.5, "thumbnailSize", 160.0},
        ReadCase{"thumbnailInRangeStays", Keys::thumbnailSize, 100.0, "thumbnailSize", 100.0},
        ReadCase{"thumbnailStoredAsIntegerReadsAsDouble", Keys::thumbnailSize, 112, "thumbnailSize", 112.0},
        ReadCase{"thumbnailNotANumberReadsAsDefault", Keys::thumbnailSize, nan, "thumbnailSize", 80.0},
        ReadCase{"thumbnailInfiniteReadsAsDefault", Keys::thumbnailSize, infinity, "thumbnailSize", 80.0},
        ReadCase{"thumbnailNegativeInfiniteReadsAsDefault", Keys::thumbnailSize, -infinity, "thumbnailSize",
                 80.0},
        ReadCase{"thumbnailTextReadsAsLowest", Keys::thumbnailSize, "120", "thumbnailSize", 48.0},
        ReadCase{"widthHasNoRangeCheck", Keys::dateColumnWidth, 1000.0, "dateColumnWidth", 1000.0},
        ReadCase{"negativeWidthHasNoRangeCheck", Keys::sizeColumnWidth, -5.0, "sizeColumnWidth", -5.0},
        ReadCase{"widthNotANumberReadsAsDefault", Keys::extensionColumnWidth, nan, "extensionColumnWidth",
                 54.0},
        ReadCase{"widthInfiniteReadsAsDefault", Keys::sizeColumnWidth, infinity, "sizeColumnWidth", 76.0},
        ReadCase{"conflictOtherCaseReadsAsAsk", Keys::defaultConflictPolicy, "Replace",
                 "defaultConflictPolicy", QVariant::fromValue(ConflictPolicy::ask)},
        ReadCase{"conflictUnknownReadsAsAsk", Keys::defaultConflictPolicy, "overwrite",
                 "defaultConflictPolicy", QVariant::fromValue(ConflictPolicy::ask)},
        ReadCase{"conflictNumberReadsAsAsk", Keys::defaultConflictPolicy, 2, "defaultConflictPolicy",
                 QVariant::fromValue(ConflictPolicy::ask)},
        ReadCase{"conflictKnownCase", Keys::defaultConflictPolicy, "replaceIfNewer", "defaultConflictPolicy",
                 QVariant::fromValue(ConflictPolicy::replaceIfNewer)},
        ReadCase{"appearanceSystemReadsAsAuto", Keys::appearance, "system", "appearance",
                 QVariant::fromValue(Preferences::Appearance::automatic)},
        ReadCase{"appearanceOtherCaseReadsAsAuto", Keys::appearance, "Dark", "appearance",
                 QVariant::fromValue(Preferences::Appearance::automatic)},
        ReadCase{"appearanceDark", Keys::appearance, "dark", "appearance",
                 QVariant::fromValue(Preferences::Appearance::dark)},
        ReadCase{"countStoredAsDoubleIsTruncated", Keys::globalTransfers, 6.9, "globalTransfers", qint64{6}},
        ReadCase{"countHasNoRangeCheck", Keys::transfersPerEndpoint, 40, "transfersPerEndpoint", qint64{40}},
        ReadCase{"countStoredAsTextReadsAsZero", Keys::globalTransfers, "6", "globalTransfers", qint64{0}},
        ReadCase{"historyZeroDays", Keys::completedHistoryDays, 0, "completedHistoryDays", qint64{0}},
        ReadCase{"switchStoredAsNumber", Keys::showsHiddenFiles, 1, "showsHiddenFiles", true},
        ReadCase{"switchStoredAsZeroOverridesTrueDefault", Keys::usesFunctionKeys, 0, "usesFunctionKeys",
                 false},
        ReadCase{"switchStoredAsTextReadsAsFalse", Keys::watchesFolders, "YES", "watchesFolders", false}),
    [](const auto &info) { return std::string(info.param.name); });

// A value of the property's type that differs from `current`.
QVariant otherValue(const QVariant &current)
{
    // Handles only the built-in types, whose IDs are constants. Enumerations get theirs at run
    // time, so they cannot be case labels and are compared below.
    switch (current.metaType().id()) {
    case QMetaType::Bool:
        return !current.toBool();
    case QMetaType::LongLong:
        return current.toLongLong() + 1;
    case QMetaType::Double:
        // Adding 16 keeps the thumbnail size within its range, 80 becoming 96. A result above 160
        // would be clamped and would not read back as assigned.
        return current.toDouble() + 16;
    default:
        break;
    }
    // Both enumeration values differ from the registered defaults, ask and automatic, which is
    // what the properties hold when this is called.
    if (current.metaType() == QMetaType::fromType<ConflictPolicy>())
        return QVariant::fromValue(ConflictPolicy::keepBoth);
    // Whatever was not matched above is taken for an appearance. A property of a new type needs a
    // branch of its own here and in storedForm.
    return QVariant::fromValue(Preferences::Appearance::dark);
}

// How the store holds a property's value: Booleans, integers and doubles as themselves, enumerations as
// their stored names.
Value storedForm(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return static_cast<std::int64_t>(value.toLongLong());
    case QMetaType::Double:
        return value.toDouble();
    default:
        break;
    }
    if (value.metaType() == QMetaType::fromType<ConflictPolicy>())
        return toString(value.value<ConflictPolicy>());
    return toString(value.value<Preferences::Appearance>());
}

TEST_F(PreferencesTest, EveryAssignmentWritesItsKeyAndOnlyAChangeSignalsOnce)
{
    Preferences preferences(defaults);
    for (const auto &row : properties()) {
        SCOPED_TRACE(row.property);
        QObject &owner = ownerOf(preferences, row.property);
        const QMetaObject &meta = *owner.metaObject();
        const QMetaProperty property = meta.property(meta.indexOfProperty(row.property));
        // The signal is looked up through the property, so the loop needs no list of signal names.
        QSignalSpy changes(&owner, property.notifySignal());

        const QVariant current = owner.property(row.property);
        // With the key gone, a write of the same value becomes visible: the property keeps its
        // value, and the key can only come back through the assignment.
        defaults.remove(row.key);
        ASSERT_TRUE(owner.setProperty(row.property, current));
        // Assigning the same value saves it but does not signal; the two are decided separately.
        EXPECT_EQ(changes.count(), 0);
        EXPECT_EQ(defaults.storedValue(row.key), storedForm(current))
            << "the unchanged value is written again";

        const QVariant changed = otherValue(current);
        ASSERT_TRUE(owner.setProperty(row.property, changed));
        EXPECT_EQ(changes.count(), 1);
        EXPECT_EQ(owner.property(row.property), changed);
        const auto stored = defaults.storedValue(row.key);
        ASSERT_TRUE(stored);
        EXPECT_EQ(*stored, storedForm(changed));
        // The JSON comparison treats 80 and 80.0 as equal, so a change of number type would slip
        // through without this check.
        EXPECT_EQ(stored->type(), storedForm(changed).type()) << "80.0 stays a double, 4 an integer";
    }
}

TEST_F(PreferencesTest, AnObserverOfAChangeFindsTheNewValueInTheStore)
{
    Preferences preferences(defaults);
    // Empty until the signal arrives, so a signal that never came can be told from one that found
    // the old value.
    std::optional<bool> seen;
    // Reads the store inside the signal. If the signal came before the write, the observer would
    // find the default, false.
    QObject::connect(&preferences.browsing(), &BrowsingPreferences::measuresLocalFoldersChanged,
                     [&] { seen = defaults.boolValue(Keys::measuresLocalFolders); });
    preferences.browsing().setMeasuresLocalFolders(true);
    EXPECT_EQ(seen, true);
}

TEST_F(PreferencesTest, AssignedValuesAreThereAtTheNextLaunch)
{
    {
        // The inner scope stands for the first launch. Its model goes before the store it uses,
        // and both are gone before the second store opens, so the values can only come from what
        // was saved.
        UserDefaults first;
        Preferences preferences(first);
        preferences.setDefaultConflictPolicy(ConflictPolicy::replaceIfNewer);
        preferences.listing().setThumbnailSize(128.0);
        // Zero here and false below are values in their own right: taken for "not set", they would
        // read back as the defaults 7 and true.
        preferences.setCompletedHistoryDays(0);
        preferences.browsing().setUsesFunctionKeys(false);
    }
    UserDefaults second;
    Preferences preferences(second);
    EXPECT_EQ(preferences.defaultConflictPolicy(), ConflictPolicy::replaceIfNewer);
    EXPECT_EQ(preferences.listing().thumbnailSize(), 128.0);
    EXPECT_EQ(preferences.completedHistoryDays(), 0);
    EXPECT_FALSE(preferences.browsing().usesFunctionKeys());
    EXPECT_EQ(second.integerValue(Keys::schemaVersion), 1);
}

TEST_F(PreferencesTest, AppearanceSetsTheApplicationPaletteAndAutoPutsBackTheFirstOne)
{
    // QApplication keeps referring to argc and argv, so they are declared before it and outlive
    // it. The full application class is needed for the palette and the style.
    int argc = 1;
    char name[] = "PreferencesTests";
    char *argv[] = {name, nullptr};
    QApplication application(argc, argv);
    // Taken before the first appearance is set, as the state that automatic has to bring back.
    const QPalette starting = QApplication::palette();
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_TRUE(fusion);

    Preferences preferences(defaults);
    QSignalSpy changes(&preferences, &Preferences::appearanceChanged);
    preferences.setAppearance(Preferences::Appearance::dark);
    // Lightness runs from 0 to 255, so the two limits ask for a dark window with light text
    // without fixing exact colours.
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 100);
    EXPECT_GT(QApplication::palette().color(QPalette::WindowText).lightness(), 200);
    EXPECT_EQ(defaults.text(Keys::appearance), "dark");

    preferences.setAppearance(Preferences::Appearance::light);
    EXPECT_EQ(QApplication::palette(), fusion->standardPalette());

    // Assigning the current appearance applies it again.
    QApplication::setPalette(QPalette(Qt::darkGreen));
    // The appearance is light already, but the palette was replaced from outside. The assignment
    // must restore it even though the value does not change.
    preferences.setAppearance(Preferences::Appearance::light);
    EXPECT_EQ(QApplication::palette(), fusion->standardPalette());
    // One signal for dark and one for light; the repeated light changed the palette but did not
    // signal.
    EXPECT_EQ(changes.count(), 2);

    preferences.setAppearance(Preferences::Appearance::automatic);
    EXPECT_EQ(QApplication::palette(), starting);
    // Comparing palettes looks at their colours and not at the mask, which records the ones set
    // explicitly. A palette with the right colours but another mask would pass the check above and
    // yet behave differently when palettes are combined.
    EXPECT_EQ(QApplication::palette().resolveMask(), starting.resolveMask());
    EXPECT_EQ(defaults.text(Keys::appearance), "auto");
}

} // namespace
} // namespace corvane
