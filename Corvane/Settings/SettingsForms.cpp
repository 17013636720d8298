/*
 * Builds four tabs of the settings out of small generic pieces. A Property names a getter, a
 * setter and a change signal; follow carries the store's value into a control, at first and after
 * each change, and the bound helpers add the way back, from the user's input to the setter. The
 * tabs are largely lists of such controls with labels and help texts, and a change is stored at
 * once, with no step to apply it. The controls keep references to the stores, which must therefore
 * outlive the tabs.
 */
#include "Corvane/Settings/SettingsForms.h"

#include "Corvane/Assistant/ModelServerSettings.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Settings/ModelServerRows.h"
#include "Corvane/Styling/StylingSettings.h"
#include "Corvane/Widgets/PromptParts.h"
#include "TransferCore/Diagnostics/Analytics.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace corvane {

namespace {

// One fixed context for all the tabs and helpers here, so a string used by several of them needs a
// single translation.
QString text(const char *source)
{
    return QCoreApplication::translate("Settings", source);
}

// One property of the store: how to read it, write it and hear of its changes.
template <typename Owner, typename T> struct Property {
    // The signatures have to match exactly: a getter that is not const, or a setter that takes a
    // const reference, does not convert to these pointers.
    T (Owner::*get)() const;
    void (Owner::*set)(T);
    // The signal carries no value, so a listener reads the new one through get.
    void (Owner::*changed)();
};

// Shows the property in `control` now and whenever the store changes it, without the control reporting
// that as the user's change.
template <typename Owner, typename T, typename Control, typename Show>
void follow(Owner &preferences, Property<Owner, T> property, Control *control, Show show)
{
    // Outlives this call, so the property, the control and show are copied into it; only the store
    // is held by reference.
    const auto update = [&preferences, property, control, show] {
        // Without the blocker, showing a value in a check box or spin box would emit its change
        // signal and call the setter again from within the store's own notification.
        const QSignalBlocker blocker(control);
        show((preferences.*property.get)());
    };
    update();
    // With the control as context object the connection ends when the control is destroyed, before
    // update could touch a dangling pointer.
    QObject::connect(&preferences, property.changed, control, update);
}

template <typename Owner>
QCheckBox *boundSwitch(const QString &title, Owner &preferences, Property<Owner, bool> property)
{
    auto *box = new QCheckBox(title);
    follow(preferences, property, box, [box](bool on) { box->setChecked(on); });
    // toggled also fires when code changes the box, so it is the blocker in follow that limits
    // this to the user's clicks.
    QObject::connect(box, &QCheckBox::toggled, box,
                     [&preferences, property](bool on) { (preferences.*property.set)(on); });
    return box;
}

QSpinBox *boundStepper(Preferences &preferences, Property<Preferences, qint64> property)
{
    auto *stepper = new QSpinBox;
    // Has to come before follow shows the first value, because QSpinBox clamps a value to the
    // range in force when it is set.
    stepper->setRange(1, 8);
    stepper->setMaximumWidth(80);
    stepper->setSingleStep(1);
    // A stored value outside the range shows as the nearest bound, 12 as 8 for instance. The
    // signals are blocked, so the store keeps its 12 until the user changes the number.
    follow(preferences, property, stepper,
           [stepper](qint64 value) { stepper->setValue(static_cast<int>(value)); });
    QObject::connect(stepper, &QSpinBox::valueChanged, stepper,
                     [&preferences, property](int value) { (preferences.*property.set)(value); });
    return stepper;
}

// A pop-up picker over `entries` (title and value, in order). Only the user's choice writes the store.
template <typename T>
QComboBox *boundPicker(Preferences &preferences, Property<Preferences, T> property,
                       std::vector<std::pair<QString, T>> entries)
{
    auto *picker = new QComboBox;
    picker->setMaximumWidth(220);
    for (const auto &entry : entries)
        picker->addItem(entry.first);
    // The index is the position in entries: with the values 0, 7 and 30, a stored 7 selects index
    // 1. A value that is not offered, such as 14, gives -1, which leaves the picker without a
    // selection and the store as it is. The entries are copied in, since the lambda outlives the
    // parameter.
    follow(preferences, property, picker, [picker, entries](T value) {
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [&](const auto &entry) { return entry.second == value; });
        picker->setCurrentIndex(found == entries.end() ? -1 : static_cast<int>(found - entries.begin()));
    });
    // activated is emitted for the user's choice and not for setCurrentIndex. It also comes when
    // the current entry is chosen again, and then stores the same value.
    QObject::connect(picker, &QComboBox::activated, picker, [&preferences, property, entries](int index) {
        if (index >= 0 && index < static_cast<int>(entries.size()))
            (preferences.*property.set)(entries[static_cast<std::size_t>(index)].second);
    });
    return picker;
}

// The tab's own layout holding one scrolling form.
QFormLayout *formTab(QWidget &tab)
{
    auto *layout = new QVBoxLayout(&tab);
    layout->setContentsMargins(0, 0, 0, 0);
    // Filled in by scrollingForm through its reference parameter.
    QFormLayout *form = nullptr;
    layout->addWidget(SettingsForms::scrollingForm(form));
    return form;
}

// The segments of the appearance picker, the chosen one in the accent colour.
QString segmentStyle()
{
    return QStringLiteral(
        "QPushButton { background: palette(button); color: palette(button-text); border: 1px solid "
        "palette(mid); "
        "border-radius: 3px; padding: 4px; } QPushButton:checked { background: palette(highlight); color: "
        "palette(highlighted-text); border-color: palette(highlight); }");
}

} // namespace

namespace SettingsForms {

QLabel *helpText(const QString &help)
{
    QLabel *label = PromptParts::label(help, PromptParts::TextStyle::caption);
    // A role, not a colour: the text follows the palette when the appearance changes.
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// Hands back two ends of one widget tree: the returned area, to be placed in a layout, and form,
// to add rows to. The area owns the content widget and that owns the form, so form must not be
// used after the area is gone. The area has no parent yet; the caller's layout gives it one.
QWidget *scrollingForm(QFormLayout *&form)
{
    auto *area = new QScrollArea;
    // The content takes the viewport's width, so long help texts wrap to fit and the horizontal
    // scroll bar can stay off.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    form = new QFormLayout(content);
    form->setContentsMargins(20, 16, 20, 16);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    area->setWidget(content);
    // The form shows on the tab's own background, as a page and not as a list.
    area->viewport()->setAutoFillBackground(false);
    // Must follow setWidget, which turns this property on for the widget it is given.
    content->setAutoFillBackground(false);
    return area;
}

} // namespace SettingsForms

using SettingsForms::helpText;

TransfersTab::TransfersTab(Preferences &preferences, QWidget *parent) : QWidget(parent)
{
    QFormLayout *form = formTab(*this);
    global_ = boundStepper(preferences, {&Preferences::globalTransfers, &Preferences::setGlobalTransfers,
                                         &Preferences::globalTransfersChanged});
    perServer_ =
        boundStepper(preferences, {&Preferences::transfersPerEndpoint, &Preferences::setTransfersPerEndpoint,
                                   &Preferences::transfersPerEndpointChanged});
    form->addRow(text("At once, in total"), global_);
    form->addRow(text("At once, per server"), perServer_);
    // The empty label puts the help text in the field column, under the steppers. The one-argument
    // addRow used in the other tabs spans both columns.
    form->addRow(QString(),
                 helpText(text("The per-server limit counts every tab and profile pointing at the same "
                               "host, so a server is never asked for more connections than it was "
                               "promised.")));
    // The value type is spelled out because it cannot be deduced from braced lists.
    conflict_ = boundPicker<ConflictPolicy>(preferences,
                                            {&Preferences::defaultConflictPolicy,
                                             &Preferences::setDefaultConflictPolicy,
                                             &Preferences::defaultConflictPolicyChanged},
                                            {{text("Ask"), ConflictPolicy::ask},
                                             {text("Skip"), ConflictPolicy::skip},
                                             {text("Replace"), ConflictPolicy::replace},
                                             {text("Replace if newer"), ConflictPolicy::replaceIfNewer},
                                             {text("Keep both"), ConflictPolicy::keepBoth}});
    form->addRow(text("When a file already exists"), conflict_);
    form->addRow(
        QString(),
        helpText(text("Asking is the default. A choice made for one job never becomes this setting on its "
                      "own.")));
}

BrowserTab::BrowserTab(Preferences &preferences, QWidget *parent) : QWidget(parent)
{
    QFormLayout *form = formTab(*this);
    // Templated on the owner because the switches write to three different stores: the browsing
    // and the listing preferences and the preferences themselves. The calls name the Property type
    // in full, since a braced list would not let Owner be deduced.
    const auto addSwitch = [&]<typename Owner>(const char *title, Owner &owner,
                                               Property<Owner, bool> property) {
        QCheckBox *box = boundSwitch(text(title), owner, property);
        // Kept in the order of the form, so a switch inserted between two others shifts the
        // positions of those after it.
        switches_.append(box);
        form->addRow(box);
    };
    const auto addHelp = [&](const QString &help) { form->addRow(helpText(help)); };
    using P = Preferences;
    using B = BrowsingPreferences;
    using L = ListingPreferences;
    BrowsingPreferences &browsing = preferences.browsing();
    ListingPreferences &listing = preferences.listing();
    addSwitch("Show hidden files in new tabs", browsing,
              Property<B, bool>{&B::showsHiddenFiles, &B::setShowsHiddenFiles, &B::showsHiddenFilesChanged});
    addSwitch("Refresh a folder on this computer when it changes", browsing,
              Property<B, bool>{&B::watchesFolders, &B::setWatchesFolders, &B::watchesFoldersChanged});
    addSwitch("Show the size of folders on this computer", browsing,
              Property<B, bool>{&B::measuresLocalFolders, &B::setMeasuresLocalFolders,
                                &B::measuresLocalFoldersChanged});
    addHelp(text(
        "Each folder is added up in the background when it is listed. On a server that would be a request "
        "for every folder underneath, so there it stays a command: Calculate Folder Sizes, "
        "Alt+Shift+Enter."));
    addSwitch("Use the function keys F3 to F8", browsing,
              Property<B, bool>{&B::usesFunctionKeys, &B::setUsesFunctionKeys, &B::usesFunctionKeysChanged});
    addHelp(
        text("Some laptop keyboards send F1 to F12 only with Fn held down, or after Fn Lock is pressed; the "
             "keyboard decides that, not Corvane. Every one of these operations also has an ordinary menu "
             "shortcut."));
    addSwitch("Typing in a listing searches anywhere in the name", browsing,
              Property<B, bool>{&B::searchesAnywhereInName, &B::setSearchesAnywhereInName,
                                &B::searchesAnywhereInNameChanged});
    addHelp(text(
        "Off, typing jumps to the first name that starts with what you type. On, it matches anywhere in "
        "the name. Either way it moves the cursor and hides nothing — the filter box above the listing is "
        "the one that hides."));
    addSwitch("Show the extension in a column of its own", listing,
              Property<L, bool>{&L::showsExtensionColumn, &L::setShowsExtensionColumn,
                                &L::showsExtensionColumnChanged});
    addSwitch("Show the permissions in a column of their own", listing,
              Property<L, bool>{&L::showsAttributesColumn, &L::setShowsAttributesColumn,
                                &L::showsAttributesColumnChanged});
    addSwitch(
        "Show progress on the launcher icon", preferences,
        Property<P, bool>{&P::showsDockProgress, &P::setShowsDockProgress, &P::showsDockProgressChanged});
    addSwitch("Notify me when a job finishes", preferences,
              Property<P, bool>{&P::notifiesOnJobFinish, &P::setNotifiesOnJobFinish,
                                &P::notifiesOnJobFinishChanged});
    addHelp(text("Notifications carry counts only — never a server, a folder or a file name."));
}

AppearanceTab::AppearanceTab(Preferences &preferences, StylingModel &styling, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(16, 16, 16, 0);
    row->setSpacing(0);
    row->addWidget(new QLabel(text("Appearance")));
    row->addSpacing(12);
    picker_ = new QButtonGroup(this);
    // Checking one segment unchecks the others, which is why the code below only ever checks the
    // current one.
    picker_->setExclusive(true);
    using A = Preferences::Appearance;
    for (const auto &[title, appearance] :
         {std::pair{"Light", A::light}, std::pair{"Dark", A::dark}, std::pair{"Auto", A::automatic}}) {
        QPushButton *segment = PromptParts::button(text(title));
        segment->setCheckable(true);
        segment->setMinimumWidth(90);
        segment->setStyleSheet(segmentStyle());
        // The button's id is the enum value, so a click's id can be cast straight back to an
        // Appearance. Each value the store can return needs a segment here: button gives null for
        // an unknown id, and the lambda below uses its result without a test.
        picker_->addButton(segment, static_cast<int>(appearance));
        row->addWidget(segment);
    }
    row->addStretch();
    layout->addLayout(row);
    // follow blocks the signals of the group, not those of the segments. That is enough, as the
    // store is written from the group's idClicked alone.
    follow(preferences,
           Property<Preferences, A>{&Preferences::appearance, &Preferences::setAppearance,
                                    &Preferences::appearanceChanged},
           picker_,
           [this](A appearance) { picker_->button(static_cast<int>(appearance))->setChecked(true); });
    // idClicked comes from clicks and not from setChecked, so showing the stored appearance never
    // writes it back.
    connect(picker_, &QButtonGroup::idClicked, this,
            [&preferences](int id) { preferences.setAppearance(static_cast<A>(id)); });

    styling_ = new StylingSettings(styling);
    // The stretch gives the styling section all the height that the row of segments leaves over.
    layout->addWidget(styling_, 1);
}

void AppearanceTab::changeEvent(QEvent *event)
{
    // The base class handles the event first, whatever its type; only a palette change needs more.
    QWidget::changeEvent(event);
    // A style sheet takes the palette's colours when it is set: set again, it follows the new appearance.
    if (event->type() == QEvent::PaletteChange)
        for (QAbstractButton *segment : picker_->buttons()) {
            segment->setStyleSheet(QString());
            segment->setStyleSheet(segmentStyle());
        }
}

PrivacyTab::PrivacyTab(Preferences &preferences, AnalyticsEmitter &analytics,
                       ModelServerSettings &modelServer, QWidget *parent)
    : QWidget(parent)
{
    QFormLayout *form = formTab(*this);
    // The switch ends up with two listeners on toggled. Qt calls them in the order they were
    // connected, so the preference is already stored, by boundSwitch, when the emitter is told.
    statistics_ = boundSwitch(
        text("Send anonymous usage statistics"), preferences,
        {&Preferences::analyticsOptIn, &Preferences::setAnalyticsOptIn, &Preferences::analyticsOptInChanged});
    // Toggled only by the user: the store's own changes reach the switch with its signals blocked.
    connect(statistics_, &QCheckBox::toggled, this, [&analytics](bool on) { analytics.setEnabled(on); });
    form->addRow(statistics_);
    form->addRow(
        helpText(text("Off unless you turn it on. Corvane never sends host names, paths, file names or "
                      "credentials, and transfers go straight from this computer to your server.")));
    // The number of days is the stored value itself, and 0 stands for keeping none. The type is
    // given as qint64 to match the property, since the plain numbers in the list are int.
    history_ =
        boundPicker<qint64>(preferences,
                            {&Preferences::completedHistoryDays, &Preferences::setCompletedHistoryDays,
                             &Preferences::completedHistoryDaysChanged},
                            {{text("Do not keep them"), 0}, {text("7 days"), 7}, {text("30 days"), 30}});
    form->addRow(text("Keep finished jobs for"), history_);
    // Adds its rows to the end of this same form, so the call's place here decides where they
    // appear.
    addModelServerRows(*form, modelServer);
}

} // namespace corvane
