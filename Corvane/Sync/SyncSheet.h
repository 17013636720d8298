#pragma once

// The sheet "Synchronise folders" over one SyncModel: the mode (one way or both ways), the direction, the
// include and exclude masks (typed, or drafted by the assistant where there is one) and whether deletions
// are carried out; "Scan" reads both folders only when pressed; the plan, one row per file, with a choice per
// two-way conflict; and "Synchronise", which re-checks the planned files through the model and hands what is
// left to the opener's run. The settings write through the model's setters, which discard or redo the plan;
// the sheet decides nothing of what is planned.
//
// - The mode and the options are disabled while the model scans or starts a run; "Scan" and "Synchronise"
//   too. "Cancel" (Escape) always closes, and closing stops the scan this sheet started.
// - "Synchronise" (Return) hands over before it closes, because closing lets the opener drop the model.
//   When every planned file changed since the scan, nothing is handed over, the sheet stays open and the
//   footer says how many were left out. A sheet closed while the re-check runs hands nothing over.
// - One-way, the left-out count is the sheet's own (its last Synchronise); two-way it is the model's stale.
//
// GUI thread only.

#include "Corvane/Assistant/AssistantRequestField.h"
#include "Corvane/Assistant/AssistantSupport.h"
#include "Corvane/Sheets/SheetFrame.h"
#include "Corvane/Sync/SyncModel.h"

#include <QFuture>

#include <functional>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace corvane {

class ElidedLabel;
class SyncPlanArea;

class SyncSheet : public SheetFrame {
    Q_OBJECT
public:
    static constexpr QSize fixedSize{660, 560};

    // Carries out a one-way run: the entries to run and how many were left out as changed. Returns at once.
    using OnRun = std::function<void(std::vector<SyncPlan::Entry>, std::int64_t)>;
    // Carries out two-way work and how many paths were left out as changed. Returns at once.
    using OnRunBothWays = std::function<void(TwoWaySync::Work, std::int64_t)>;

    SyncSheet(std::shared_ptr<SyncModel> model, OnRun onRun, OnRunBothWays onRunBothWays,
              LazyAssistant assistant = {}, QWidget *parent = nullptr);
    ~SyncSheet() override;

    SyncModel &model() const { return *model_; }

    // Starts a scan, stopping the one this sheet started before.
    void startScan();
    // Re-checks and hands the plan of the current mode over; nothing while the model scans or starts.
    void synchronise();

    // The assistant's fill operation: the masks of a draft into the options of one mode.
    AssistantRequestField::Apply fillMasks(bool bothWays, const TextAssistant &assistant,
                                           const std::string &request, std::stop_token stop);

    // The parts, for tests.
    QAbstractButton *oneWayButton() const { return oneWayButton_; }
    QAbstractButton *bothWaysButton() const { return bothWaysButton_; }
    QRadioButton *leftToRightButton() const { return leftToRight_; }
    QRadioButton *rightToLeftButton() const { return rightToLeft_; }
    QWidget *oneWayOptions() const { return oneWayOptions_; }
    QWidget *bothWaysOptions() const { return bothWaysOptions_; }
    ElidedLabel *fromLabel() const { return fromLabel_; }
    ElidedLabel *toLabel() const { return toLabel_; }
    QLineEdit *includeEdit() const { return include_; }
    QLineEdit *excludeEdit() const { return exclude_; }
    QLineEdit *bothWaysIncludeEdit() const { return bothWaysInclude_; }
    QLineEdit *bothWaysExcludeEdit() const { return bothWaysExclude_; }
    QCheckBox *removesExtrasBox() const { return removesExtras_; }
    QCheckBox *propagatesDeletionsBox() const { return propagatesDeletions_; }
    QWidget *deletionWarning() const { return deletionWarning_; }
    QWidget *propagationWarning() const { return propagationWarning_; }
    QWidget *replaceWarning() const { return replaceWarning_; }
    QLabel *messageLabel() const { return message_; }
    AssistantRequestField *requestField() const { return requestField_; }
    AssistantRequestField *bothWaysRequestField() const { return bothWaysRequestField_; }
    SyncPlanArea *planArea() const { return planArea_; }
    QWidget *leftOutNotice() const { return leftOutNotice_; }
    QLabel *countsLabel() const { return counts_; }
    QPushButton *scanButton() const { return scanButton_; }
    QPushButton *synchroniseButton() const { return confirmButton(); }

    void done(int result) override;

private:
    void addModeRow();
    QWidget *makeOneWayOptions(LazyAssistant &assistant);
    QWidget *makeBothWaysOptions(LazyAssistant &assistant);
    AssistantRequestField *makeRequestField(bool bothWays, LazyAssistant &assistant);
    void changed(SyncModel::Field field);
    void update();
    void updateSettings();
    void stopOwnScan();

    std::shared_ptr<SyncModel> model_;
    OnRun onRun_;
    OnRunBothWays onRunBothWays_;
    std::int64_t stale_ = 0;      // one-way: entries the last Synchronise from this sheet found changed
    QFuture<void> scanning_;      // the scan this sheet started
    int directionWordsWidth_ = 0; // half of "Direction" and the spacing, taken from each choice's line
    bool closed_ = false;         // once closed, a run still re-checking hands nothing over

    QButtonGroup *modes_ = nullptr;
    QAbstractButton *oneWayButton_ = nullptr;
    QAbstractButton *bothWaysButton_ = nullptr;
    QWidget *modeRow_ = nullptr;
    QWidget *oneWayOptions_ = nullptr;
    QWidget *bothWaysOptions_ = nullptr;
    QRadioButton *leftToRight_ = nullptr;
    QRadioButton *rightToLeft_ = nullptr;
    ElidedLabel *fromLabel_ = nullptr;
    ElidedLabel *toLabel_ = nullptr;
    QLineEdit *include_ = nullptr;
    QLineEdit *exclude_ = nullptr;
    QLineEdit *bothWaysInclude_ = nullptr;
    QLineEdit *bothWaysExclude_ = nullptr;
    QCheckBox *removesExtras_ = nullptr;
    QCheckBox *propagatesDeletions_ = nullptr;
    QWidget *deletionWarning_ = nullptr;
    QWidget *propagationWarning_ = nullptr;
    QWidget *replaceWarning_ = nullptr;
    QLabel *message_ = nullptr;
    AssistantRequestField *requestField_ = nullptr;
    AssistantRequestField *bothWaysRequestField_ = nullptr;
    SyncPlanArea *planArea_ = nullptr;
    QWidget *leftOutNotice_ = nullptr;
    QLabel *counts_ = nullptr;
    QPushButton *scanButton_ = nullptr;
};

} // namespace corvane
