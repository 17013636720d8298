#pragma once

// The sheet of a ChecksumModel: "Create a checksum file" (hash the selected files, then save the checksum
// file beside them) or "Verify checksums" (check what the one selected checksum file lists), fixed by the
// model. The sheet only shows the model and forwards the user's choices; hashing, verifying and writing are
// the model's, off the GUI thread.
//
// Keys: Escape is "Close" (the model's run is stopped first); Return is the mode's main action ("Verify" or
// "Stop" while verifying, "Save Checksum File" while creating); "Hash" answers no key.
//
// Saving asks the model whether a file may already be at the destination; if so the replace question
// ("Replace <name>?", a destructive "Replace" and "Cancel") comes first and nothing is written unless
// "Replace" is chosen. The outcome of a save goes to `report` (none on success, else the text to show) and
// the sheet closes, whether the save succeeded or not. GUI thread only.

#include "Corvane/FileTools/ChecksumModel.h"
#include "Corvane/Sheets/SheetFrame.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QListView;
class QMessageBox;

namespace corvane {

class ChecksumRowsModel;
class ResultsArea;
class StatusGroup;

class ChecksumSheet : public SheetFrame {
    Q_OBJECT
public:
    using Report = std::function<void(std::optional<QString> failure)>;

    static constexpr QSize fixedSize{620, 460};

    ChecksumSheet(std::shared_ptr<ChecksumModel> model, Report report, QWidget *parent = nullptr);
    ~ChecksumSheet() override;

    ChecksumModel &model() const { return *model_; }

    // "Verify"/"Stop" while verifying, "Save Checksum File" while creating (the default button).
    QPushButton *mainButton() const { return confirmButton(); }
    // "Hash"/"Stop"; null while verifying.
    QPushButton *hashButton() const { return hashButton_; }
    QPushButton *closeButton() const { return cancelButton(); }
    QPushButton *algorithmButton(FileDigest::Algorithm algorithm) const;
    ResultsArea *resultsArea() const { return results_; }
    QListView *list() const { return list_; }
    StatusGroup *statusGroup() const { return status_; }
    // The server warning's row; hidden on this computer.
    QWidget *serverWarning() const { return serverWarning_; }
    // The replace question while it shows.
    QMessageBox *replaceQuestion() const { return replaceQuestion_; }

    void done(int result) override;

private:
    void update();
    void updateRows();
    void updateServerWarning();
    void pressMain();
    void pressHash();
    void save();
    void writeAndClose();
    void askToReplace(const QString &name);

    std::shared_ptr<ChecksumModel> model_;
    Report report_;
    QButtonGroup *algorithms_ = nullptr;
    QWidget *serverWarning_ = nullptr;
    ChecksumRowsModel *rows_ = nullptr;
    QListView *list_ = nullptr;
    ResultsArea *results_ = nullptr;
    StatusGroup *status_ = nullptr;
    QPushButton *hashButton_ = nullptr;
    QPointer<QMessageBox> replaceQuestion_;
    // The name of the file a save would replace, while the question is open.
    std::optional<QString> replacing_;
    bool saving_ = false;
};

} // namespace corvane
