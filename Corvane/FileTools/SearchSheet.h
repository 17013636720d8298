#pragma once

// The find-files sheet of a SearchModel: the folder searched, the assistant's request field (absent without
// an assistant), the filter grid (names to find and to leave out, size bounds in bytes, modification days,
// text inside with its four options), the warning for text to look for on a server, the files found, and
// the bottom row of status, "Close", "Search"/"Stop" and "Show in Pane". The sheet holds no state of its own:
// every control is bound to the model, and the searching is the model's, off the GUI thread.
//
// Keys: Escape is "Close" (the search is stopped first); Return is "Search", or "Stop" while a search runs;
// "Show in Pane" answers no key, is disabled while nothing has been found, and hands the files found so far
// to `showInPane` before it stops the search and closes the sheet. GUI thread only.

#include "Corvane/Assistant/AssistantSupport.h"
#include "Corvane/FileTools/SearchModel.h"
#include "Corvane/Sheets/SheetFrame.h"

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListView;

namespace corvane {

class AssistantRequestField;
class ElidedLabel;
class OptionalDateField;
class ResultsArea;
class SearchRowsModel;
class StatusGroup;

class SearchSheet : public SheetFrame {
    Q_OBJECT
public:
    using ShowInPane = std::function<void(const std::vector<TreeWalk::Found> &found)>;

    static constexpr QSize fixedSize{680, 600};

    SearchSheet(std::shared_ptr<SearchModel> model, ShowInPane showInPane, LazyAssistant assistant = {},
                QWidget *parent = nullptr);
    ~SearchSheet() override;

    SearchModel &model() const { return *model_; }

    // "Search", or "Stop" while a search runs (the default button).
    QPushButton *mainButton() const { return confirmButton(); }
    QPushButton *closeButton() const { return cancelButton(); }
    QPushButton *showInPaneButton() const { return showInPaneButton_; }
    ElidedLabel *locationLabel() const { return location_; }
    AssistantRequestField *requestField() const { return requestField_; }
    QLineEdit *nameEdit() const { return nameEdit_; }
    QLineEdit *excludeEdit() const { return excludeEdit_; }
    QLineEdit *minimumSizeEdit() const { return minimumEdit_; }
    QLineEdit *maximumSizeEdit() const { return maximumEdit_; }
    QLineEdit *containingEdit() const { return containingEdit_; }
    OptionalDateField *fromField() const { return fromField_; }
    OptionalDateField *untilField() const { return untilField_; }
    QCheckBox *regularExpressionToggle() const { return regularExpression_; }
    QCheckBox *matchCaseToggle() const { return matchCase_; }
    QCheckBox *binaryToggle() const { return binary_; }
    QCheckBox *picturesToggle() const { return pictures_; }
    // The warning's row; hidden while the model gives no warning.
    QWidget *remoteWarning() const { return remoteWarning_; }
    ResultsArea *resultsArea() const { return results_; }
    QListView *list() const { return list_; }
    StatusGroup *statusGroup() const { return status_; }

    void done(int result) override;

private:
    void buildGrid();
    QLabel *rowLabel(const QString &text);
    void addNameAndSizeRows(QGridLayout &grid);
    void addDateRow(QGridLayout &grid);
    void addContentRows(QGridLayout &grid);
    void update(SearchModel::Field field);
    void showFields();
    void updateRows();
    void updateRemote();
    void pressMain();
    void pressShowInPane();
    // Changes the query as edited by `edit`.
    template <typename Edit> void editQuery(Edit edit);

    std::shared_ptr<SearchModel> model_;
    ShowInPane showInPane_;
    ElidedLabel *location_ = nullptr;
    AssistantRequestField *requestField_ = nullptr;
    QLineEdit *nameEdit_ = nullptr;
    QLineEdit *excludeEdit_ = nullptr;
    QLineEdit *minimumEdit_ = nullptr;
    QLineEdit *maximumEdit_ = nullptr;
    QLineEdit *containingEdit_ = nullptr;
    OptionalDateField *fromField_ = nullptr;
    OptionalDateField *untilField_ = nullptr;
    QCheckBox *regularExpression_ = nullptr;
    QCheckBox *matchCase_ = nullptr;
    QCheckBox *binary_ = nullptr;
    QCheckBox *pictures_ = nullptr;
    QWidget *remoteWarning_ = nullptr;
    SearchRowsModel *rows_ = nullptr;
    QListView *list_ = nullptr;
    ResultsArea *results_ = nullptr;
    StatusGroup *status_ = nullptr;
    QPushButton *showInPaneButton_ = nullptr;
};

} // namespace corvane
