#pragma once

// The sheet of a CompareModel: the two names, the verdict with its symbol and colour, a note when there is no
// line view, and the line view with the count of differing lines under it. Showing the sheet starts the
// comparison; "Close" (Escape) cancels it and closes. Return does nothing: there is no main action.
// GUI thread only.

#include "Corvane/FileTools/CompareModel.h"
#include "Corvane/Sheets/SheetFrame.h"

#include <memory>

class QLabel;
class QListView;
class QStackedWidget;

namespace corvane {

class BusyIndicator;
class CompareRowsModel;
class ElidedLabel;
class ResultsArea;

class CompareSheet : public SheetFrame {
    Q_OBJECT
public:
    static constexpr QSize fixedSize{760, 560};

    // The verdict's line as the sheet shows it: its text, its symbol and its colour ("secondary", "green",
    // "orange").
    struct VerdictLine {
        QString text;
        QString symbol;
        enum class Tone { secondary, success, warning } tone = Tone::secondary;
    };
    static VerdictLine verdictLine(const std::optional<FileComparison::Verdict> &verdict, bool working);

    explicit CompareSheet(std::shared_ptr<CompareModel> model, QWidget *parent = nullptr);
    ~CompareSheet() override;

    CompareModel &model() const { return *model_; }
    QPushButton *closeButton() const { return cancelButton(); }
    QLabel *verdictLabel() const { return verdictText_; }
    QLabel *noteLabel() const { return note_; }
    QLabel *footerLabel() const { return footer_; }
    ResultsArea *resultsArea() const { return results_; }
    QListView *list() const { return list_; }
    // The placeholder's spinner, shown while there are no rows and the comparison runs.
    BusyIndicator *indicator() const { return indicator_; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void update();
    void updateRows();

    std::shared_ptr<CompareModel> model_;
    QLabel *verdictIcon_ = nullptr;
    QLabel *verdictText_ = nullptr;
    QLabel *note_ = nullptr;
    CompareRowsModel *rows_ = nullptr;
    QListView *list_ = nullptr;
    ResultsArea *results_ = nullptr;
    BusyIndicator *indicator_ = nullptr;
    QLabel *footer_ = nullptr;
    bool started_ = false;
};

} // namespace corvane
