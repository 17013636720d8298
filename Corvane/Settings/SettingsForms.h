#pragma once

// The settings tabs that are forms over the settings store: Transfers, Browser, Privacy, and the Appearance
// tab (the appearance picker above the styling editor). Every control shows its property as the store holds
// it and follows the store's changes; a change the user makes is written through the store's setter at once
// (each step of a stepper, each switch, each picker choice). There is no apply step and no copy of the
// values.
//
// Steppers keep 1 to 8. A picker shows no entry while the store holds a value none of its entries carries,
// and writes nothing until the user chooses one.
//
// GUI thread only. The store (and the styling model, the analytics emitter, the model server settings) must
// outlive the tabs.

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QSpinBox;

namespace corvane {

class AnalyticsEmitter;
class ModelServerSettings;
class Preferences;
class StylingModel;
class StylingSettings;

namespace SettingsForms {

// A help text: caption size, secondary colour (following the palette), wrapping.
QLabel *helpText(const QString &text);

// A form that scrolls when its rows need more height than the tab has, and the form layout to fill.
QWidget *scrollingForm(QFormLayout *&form);

} // namespace SettingsForms

class TransfersTab : public QWidget {
    Q_OBJECT
public:
    explicit TransfersTab(Preferences &preferences, QWidget *parent = nullptr);

    QSpinBox *globalStepper() const { return global_; }
    QSpinBox *perServerStepper() const { return perServer_; }
    QComboBox *conflictPicker() const { return conflict_; }

private:
    QSpinBox *global_;
    QSpinBox *perServer_;
    QComboBox *conflict_;
};

class BrowserTab : public QWidget {
    Q_OBJECT
public:
    explicit BrowserTab(Preferences &preferences, QWidget *parent = nullptr);

    // The switches, top to bottom.
    const QList<QCheckBox *> &switches() const { return switches_; }

private:
    QList<QCheckBox *> switches_;
};

class AppearanceTab : public QWidget {
    Q_OBJECT
public:
    AppearanceTab(Preferences &preferences, StylingModel &styling, QWidget *parent = nullptr);

    // "Light", "Dark" and "Auto" as the group's buttons, with the ids of their Preferences::Appearance.
    QButtonGroup *picker() const { return picker_; }
    StylingSettings *stylingEditor() const { return styling_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    QButtonGroup *picker_;
    StylingSettings *styling_;
};

// Besides storing the statistics switch, hands each change of it to the analytics emitter (never the value
// found when the tab is made). The model server's rows show and edit `modelServer`.
class PrivacyTab : public QWidget {
    Q_OBJECT
public:
    PrivacyTab(Preferences &preferences, AnalyticsEmitter &analytics, ModelServerSettings &modelServer,
               QWidget *parent = nullptr);

    QCheckBox *statisticsSwitch() const { return statistics_; }
    QComboBox *historyPicker() const { return history_; }

private:
    QCheckBox *statistics_;
    QComboBox *history_;
};

} // namespace corvane
