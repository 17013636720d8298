#pragma once

// The command line under the panes: the output panel of the command that runs or ran last (its line, its
// status, "Stop" or a close button, and 140 points of output that follow its end), then the input row
// (the folder, "›", the field, the menu of earlier commands and the hide button).
//
// The view only draws a CommandLineModel and calls it; submitting the field and hiding the command line
// belong to its owner, which hands them in as actions, and so does the folder shown. Keys in the field:
// Return submits; Up and Down browse the history; Escape stops a running command, else empties the field,
// else hides. The field takes the focus on every focus request of the model; when it loses the focus (not
// to a menu or another window) the model asks the panes to take it back.

#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace corvane {

class BusyIndicator;
class CommandLineModel;

class CommandLineView : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> submit; // Return in the field
        std::function<void()> hide;   // the hide button and Escape in an empty field
    };

    static constexpr int outputHeight = 140;
    static constexpr int folderLabelWidth = 160;
    static constexpr int historyMenuLength = 15;

    CommandLineView(CommandLineModel &line, Actions actions, QWidget *parent = nullptr);

    // The folder the command runs in (absolute path).
    void setFolder(const QString &path);

    QLineEdit *field() const { return field_; }
    QWidget *outputPanel() const { return outputPanel_; }
    QLabel *headerLabel() const { return header_; }
    QLabel *statusLabel() const { return status_; }
    QPushButton *stopButton() const { return stop_; }
    QToolButton *closeOutputButton() const { return closeOutput_; }
    QLabel *trimmedNote() const { return trimmedNote_; }
    QPlainTextEdit *outputText() const { return output_; }
    QLabel *folderLabel() const { return folder_; }
    QToolButton *historyButton() const { return historyButton_; }
    QMenu *historyMenu() const { return historyMenu_; }
    QToolButton *hideButton() const { return hide_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildOutputPanel();
    QHBoxLayout *buildInputRow();
    bool handleKey(int key);
    void showOutput();
    void showHeader();
    void fillHistoryMenu();
    void takeFocus();

    CommandLineModel &line_;
    Actions actions_;
    QString folderPath_;
    QString shownOutput_; // what the output area holds
    QWidget *outputPanel_ = nullptr;
    QLabel *header_ = nullptr;
    BusyIndicator *busy_ = nullptr;
    QLabel *status_ = nullptr;
    QPushButton *stop_ = nullptr;
    QToolButton *closeOutput_ = nullptr;
    QLabel *trimmedNote_ = nullptr;
    QPlainTextEdit *output_ = nullptr;
    QLabel *folder_ = nullptr;
    QLineEdit *field_ = nullptr;
    QToolButton *historyButton_ = nullptr;
    QMenu *historyMenu_ = nullptr;
    QToolButton *hide_ = nullptr;
};

} // namespace corvane
