#pragma once

// The two sheets that read server profiles out of pasted text with the assistant: "Fill in from text" (one
// connection for the profile editor) and "Import servers from text" (several, for the sidebar's import
// preview). The model's answer is never taken as it stands: every value must appear in the pasted text, and
// no password reaches an offered profile. The reading runs on the background helper; closing the sheet, for
// any reason, stops it, and an answer that arrives later changes nothing. Their openers offer them only
// where there is an assistant. GUI thread only.

#include "Corvane/Assistant/AssistantSupport.h"
#include "TransferCore/Assistant/ConnectionDraft.h"
#include "TransferCore/Profiles/ProfileImportPreview.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace corvane {

class BusyIndicator;

// What the two sheets share: layout, start, busy state, messages and the stop on closing.
class PasteSheet : public QDialog {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString help;
        QString editorLabel;
        QString startTitle;
        int width = 0;
        int editorHeight = 0;
    };

    bool isWorking() const { return working_; }
    // The last failure shown under the editor; empty while there is none.
    QString message() const;

    QPlainTextEdit *editor() const { return editor_; }
    QPushButton *startButton() const { return startButton_; }
    QLabel *messageLabel() const { return messageText_; }

    // Starts reading the text as it stands, unless it is blank or a reading runs.
    void start();

    void done(int result) override;

protected:
    // Hands what the reading found over, on the GUI thread; returns what to announce, if anything.
    using Handover = std::function<QString()>;
    // Runs on the background helper, so it holds copies of all it needs: asks the assistant about `text`,
    // checks the answer against the text and returns the handover, or throws
    // TextAssistantError::nothingFound() when nothing checked out.
    using Reader = std::function<Handover(const TextAssistant &, const std::string &text, std::stop_token)>;

    PasteSheet(std::shared_ptr<const TextAssistant> assistant, const Texts &texts, Reader reader,
               QWidget *parent);

private:
    void showMessage(const QString &text);
    void updateState();

    std::shared_ptr<const TextAssistant> assistant_;
    Reader reader_;
    BackgroundTask work_;
    Generation generation_;
    bool working_ = false;
    QPlainTextEdit *editor_ = nullptr;
    QWidget *messageRow_ = nullptr;
    QLabel *messageText_ = nullptr;
    BusyIndicator *spinner_ = nullptr;
    QPushButton *startButton_ = nullptr;
};

// "Fill in from text": hands the checked draft (a password in it included) to the profile editor.
class ConnectionPasteSheet : public PasteSheet {
    Q_OBJECT
public:
    using Apply = std::function<void(const ConnectionDraft &)>;
    ConnectionPasteSheet(std::shared_ptr<const TextAssistant> assistant, Apply apply,
                         QWidget *parent = nullptr);
};

// "Import servers from text": hands the sidebar a preview of new profiles, without passwords.
class ServersPasteSheet : public PasteSheet {
    Q_OBJECT
public:
    using Found = std::function<void(const ProfileImportPreview &)>;
    ServersPasteSheet(std::shared_ptr<const TextAssistant> assistant, Found found, QWidget *parent = nullptr);
};

} // namespace corvane
