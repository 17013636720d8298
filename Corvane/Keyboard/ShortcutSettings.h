#pragma once

// The "Keyboard" tab of the settings: pick a key layout, find a command, record a new key for it or leave
// it without one, go back to the layout's keys, and copy the whole list as text. It works on the
// application's ShortcutsModel and changes the bindings only through its operations, each of which saves at
// once; menus and key routing follow the model.
//
// From top to bottom: "Layout" with the layouts in their declared order and "Reset to Layout" (disabled
// while there are no overrides); the filter field "Find a command"; the warning, in orange beside a warning
// symbol, only while there is one; the list of commands by group (ShortcutList), each command with its key
// button and its unbind button; the note that no command becomes unreachable, and "Copy the Whole List".
//
// Recording. A key button starts recording for its command (any warning goes): the recorder
// (ShortcutRecorder) takes the button's place until it reports a key or is cancelled; only one row records
// at a time, and another key button moves the recording there. A key the desktop keeps for itself
// (isReservedByDesktop) is refused with the warning "Super+U belongs to the desktop and never reaches
// Corvane. Choose another key."; a recorded key that another command has already leaves everything as it
// is and names that command in the warning ("Ctrl+C is already Copy. Unbind that first."); any other key
// is applied, and clears the warning. Unbinding, resetting and choosing a
// layout leave the warning as it is.
//
// Choosing the other layout drops every override (also the commands the user left without a key) and saves;
// choosing the layout already in force changes nothing.
//
// GUI thread only. The shortcut model must outlive the tab.

#include "Corvane/Keyboard/ShortcutList.h"
#include "TransferCore/Commands/AppCommand.h"
#include "TransferCore/Commands/KeyBinding.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace corvane {

class ShortcutRecorder;
class ShortcutRowDelegate;
class ShortcutsModel;

class ShortcutSettings : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutSettings(ShortcutsModel &shortcuts, QWidget *parent = nullptr);

    // Applies a recorded key to `command` by the conflict rule above; none changes nothing.
    void assign(const std::optional<KeyBinding> &binding, AppCommand command);
    // Puts the keyboard reference of the bindings in force on the clipboard as plain text.
    void copyList();
    // Starts recording for `command`, as its key button does.
    void startRecording(AppCommand command);

    // -- What the tab shows, as the user reads it --
    const QString &filter() const { return filter_; }
    const std::optional<AppCommand> &recording() const { return recording_; }
    const std::optional<QString> &warning() const { return warning_; }

    QComboBox *layoutPicker() const { return layoutPicker_; }
    QPushButton *resetButton() const { return resetButton_; }
    QLineEdit *filterField() const { return filterField_; }
    QWidget *warningRow() const { return warningRow_; }
    QLabel *warningLabel() const { return warningLabel_; }
    QTreeView *list() const { return list_; }
    ShortcutListModel *listModel() const { return listModel_; }
    ShortcutRowDelegate *rowDelegate() const { return delegate_; }
    QPushButton *copyButton() const { return copyButton_; }
    // The recorder while a command records and the list shows its row; null otherwise.
    ShortcutRecorder *recorder() const { return recorder_; }

    static QString warningText(const KeyBinding &binding, const std::vector<AppCommand> &others);
    // The warning for a key the desktop keeps for itself.
    static QString reservedText(const KeyBinding &binding);
    static QString noteText();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWarningRow();
    void buildList();
    void setFilter(const QString &filter);
    void setWarning(std::optional<QString> warning);
    void chooseLayout(int index);
    void followBindings();
    // Puts the recorder in the recording row's key cell, or takes it away when nothing records (or the
    // filter hides the row).
    void showRecorder();
    void stopRecording();
    void expandGroups();

    ShortcutsModel &shortcuts_;
    QString filter_;
    std::optional<AppCommand> recording_;
    std::optional<QString> warning_;

    QComboBox *layoutPicker_ = nullptr;
    QPushButton *resetButton_ = nullptr;
    QLineEdit *filterField_ = nullptr;
    QWidget *warningRow_ = nullptr;
    QLabel *warningLabel_ = nullptr;
    QTreeView *list_ = nullptr;
    ShortcutListModel *listModel_ = nullptr;
    ShortcutRowDelegate *delegate_ = nullptr;
    QPushButton *copyButton_ = nullptr;
    QPointer<ShortcutRecorder> recorder_;
    QPersistentModelIndex recorderCell_;
};

} // namespace corvane
