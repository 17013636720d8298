#pragma once

// The sheet that renames many entries of one folder at once: a name pattern with tokens and a counter, an
// optional find-and-replace and a casing, with a live preview of every old and new name and of every name
// that cannot be used. The sheet only plans; "Rename" closes it and then hands the entries that change, once,
// to the opener, which carries the renames out. The plan is made once per change of the options and shared
// by the preview, the summary and the button. GUI thread only.

#include "Corvane/Sheets/SheetFrame.h"
#include "TransferCore/Rename/RenamePlan.h"

#include <QAbstractListModel>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListView;

namespace corvane {

class AssistantRequestField;
class LazyAssistant;

// The preview rows over one plan: "old → new", the problem if any, and the row's spoken label.
class RenamePreviewModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { OldNameRole = Qt::UserRole + 1, NewNameRole, ProblemRole };

    explicit RenamePreviewModel(QObject *parent = nullptr);

    void setPlan(std::vector<RenamePlan::Entry> plan);
    const std::vector<RenamePlan::Entry> &plan() const { return plan_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    static QString problemText(const RenamePlan::Problem &problem);
    static QString accessibleLabel(const RenamePlan::Entry &entry);

private:
    std::vector<RenamePlan::Entry> plan_;
};

class RenameSheet : public SheetFrame {
    Q_OBJECT
public:
    // Called on the GUI thread once, after the sheet has closed, with the entries that change.
    using Apply = std::function<void(std::vector<RenamePlan::Entry>)>;

    RenameSheet(std::vector<RenamePlan::Source> sources, std::vector<std::string> existingNames, Apply apply,
                LazyAssistant assistant, QWidget *parent = nullptr);

    static RenamePlan::Options startingOptions();

    const RenamePlan::Options &options() const { return options_; }
    void setOptions(const RenamePlan::Options &options);
    const std::vector<RenamePlan::Entry> &changes() const { return changes_; }
    const std::vector<RenamePlan::Entry> &problems() const { return problems_; }
    QString summary() const;

    RenamePreviewModel *previewModel() const { return model_; }
    QListView *previewView() const { return preview_; }
    QLineEdit *patternEdit() const { return patternEdit_; }
    QLineEdit *counterStartEdit() const { return startEdit_; }
    QLineEdit *counterStepEdit() const { return stepEdit_; }
    QLineEdit *counterWidthEdit() const { return widthEdit_; }
    QLineEdit *findEdit() const { return findEdit_; }
    QLineEdit *replaceEdit() const { return replaceEdit_; }
    QCheckBox *regularExpressionBox() const { return regexBox_; }
    QCheckBox *matchCaseBox() const { return caseBox_; }
    QComboBox *casingChoice() const { return casingChoice_; }
    AssistantRequestField *requestField() const { return requestField_; }
    QLabel *summaryLabel() const { return summaryLabel_; }

private:
    void addAssistantField(LazyAssistant assistant);
    void addOptionFields();
    void addPreview();
    void readFields();
    void showOptions();
    void replan();
    void confirm();

    std::vector<RenamePlan::Source> sources_;
    std::vector<std::string> existingNames_;
    Apply apply_;
    RenamePlan::Options options_;
    // The options as the assistant's fill reads them on the background helper.
    struct Shared {
        std::mutex lock;
        RenamePlan::Options options;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::vector<RenamePlan::Entry> changes_;
    std::vector<RenamePlan::Entry> problems_;
    bool showing_ = false;
    bool handedOver_ = false;

    RenamePreviewModel *model_ = nullptr;
    QListView *preview_ = nullptr;
    QLineEdit *patternEdit_ = nullptr;
    QLineEdit *startEdit_ = nullptr;
    QLineEdit *stepEdit_ = nullptr;
    QLineEdit *widthEdit_ = nullptr;
    QLineEdit *findEdit_ = nullptr;
    QLineEdit *replaceEdit_ = nullptr;
    QCheckBox *regexBox_ = nullptr;
    QCheckBox *caseBox_ = nullptr;
    QComboBox *casingChoice_ = nullptr;
    AssistantRequestField *requestField_ = nullptr;
    QLabel *summaryLabel_ = nullptr;
};

} // namespace corvane
