#pragma once

// The sheet that asks for a change of permission bits and of the modification time for the entries a pane
// operation acts on. Each of the nine bits is left, added or removed relative to each entry's own mode, so
// entries with different modes need no mixed state and the sheet never reads the targets' modes or dates.
// The change may also reach everything inside the selected folders, files and folders chosen separately;
// "Count" walks those folders off the GUI thread and shows how many entries the change would reach. The sheet
// never touches a file: "Apply" closes it and then hands the change to the opener, which applies and reports.
// GUI thread only.

#include "Corvane/Sheets/SheetFrame.h"
#include "TransferCore/Attributes/AttributeChange.h"
#include "TransferCore/Place.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QWidget;

namespace corvane {

class BusyIndicator;

class AttributeSheet : public SheetFrame {
    Q_OBJECT
public:
    // Called on the GUI thread once, after the sheet has closed, with the change to apply.
    using Apply = std::function<void(AttributeChange)>;
    // The pane's file service as it is when a count starts; the count walks through it.
    using ServiceSource = std::function<std::shared_ptr<FileService>()>;

    // `place` is the pane's: on a server, the sheet says that the server may refuse some of the changes.
    AttributeSheet(std::vector<AttributeChange::Target> targets, ServiceSource service, const Place &place,
                   Apply apply, QWidget *parent = nullptr);

    // The choices as they stand, never with a date (see changeToApply).
    const AttributeChange &change() const { return change_; }
    // What "Apply" hands over: the choices, with the chosen time when "Set the modification time" is on.
    AttributeChange changeToApply() const;
    // The total of the last finished count; none before the first.
    std::optional<std::int64_t> affected() const { return affected_; }
    bool isCounting() const { return isCounting_; }

    // The menu of one bit, named for its class and access ("Owner Read", ...); row-major, owner read first.
    QComboBox *bitChoice(int index) const { return choices_[static_cast<std::size_t>(index)]; }
    QComboBox *bitChoice(const QString &accessibleName) const;
    QCheckBox *dateBox() const { return dateBox_; }
    QDateTimeEdit *dateEdit() const { return dateEdit_; }
    QWidget *dateRow() const { return dateRow_; }
    QCheckBox *recursiveBox() const { return recursiveBox_; }
    QCheckBox *filesBox() const { return filesBox_; }
    QCheckBox *foldersBox() const { return foldersBox_; }
    QPushButton *countButton() const { return countButton_; }
    QLabel *countLabel() const { return countLabel_; }
    BusyIndicator *countingIndicator() const { return countingIndicator_; }
    // Only on a server pane; none otherwise.
    QLabel *serverNote() const { return serverNote_; }

private:
    void addMaskGrid();
    void addDateRows();
    void addReachRows();
    void addCountRow();
    void refresh();
    void count();
    void confirm();

    std::vector<AttributeChange::Target> targets_;
    ServiceSource service_;
    Apply apply_;
    AttributeChange change_;
    bool setsDate_ = false;
    std::optional<std::int64_t> affected_;
    bool isCounting_ = false;
    bool handedOver_ = false;
    BackgroundTask countTask_;

    std::array<QComboBox *, 9> choices_{};
    QCheckBox *dateBox_ = nullptr;
    QWidget *dateRow_ = nullptr;
    QDateTimeEdit *dateEdit_ = nullptr;
    QCheckBox *recursiveBox_ = nullptr;
    QWidget *kindsRow_ = nullptr;
    QCheckBox *filesBox_ = nullptr;
    QCheckBox *foldersBox_ = nullptr;
    BusyIndicator *countingIndicator_ = nullptr;
    QLabel *countLabel_ = nullptr;
    QPushButton *countButton_ = nullptr;
    QLabel *serverNote_ = nullptr;
};

} // namespace corvane
