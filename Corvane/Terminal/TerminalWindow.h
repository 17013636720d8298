#pragma once

// The content of a terminal window for one TerminalModel: while the session is closed, a banner with why
// ("The session ended." when nothing says more) and how to close the window, and below it the terminal view.
// The view is wired to the model (what it sends, its size, the program's title; links open through
// TerminalLinks; a paste that needs it is confirmed in an application-modal message box with "Paste" as the
// default). The widget's window title follows the model's title; it is at least 520 by 320. Closing it, or
// its going, closes the session.
//
// Once the session is closed (the shell exited, the connection dropped, or no shell came), Return or Escape
// in the view closes the window, as a desktop terminal that holds its window open after the shell does. The
// window does not close by itself: the last output, and why the session ended, stay to be read, scrolled
// and copied (the terminal's own keys still work) until the person is done.
//
// GUI thread only. The model must outlive nothing here: it is held weakly.

#include "TransferCore/Terminal/TerminalPaste.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace corvane {

class TerminalModel;
class TerminalView;

class TerminalWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize minimumContentSize{520, 320};

    explicit TerminalWindow(TerminalModel &model, QWidget *parent = nullptr);
    ~TerminalWindow() override;

    TerminalView *view() const { return view_; }
    // The closed-session banner (hidden while the session connects or is open).
    QWidget *banner() const { return banner_; }
    QString bannerText() const;
    // The banner's second line: which keys close the window.
    static QString closeHint();
    // The paste confirmation on show, or nullptr.
    QMessageBox *pasteQuestion() const { return pasteQuestion_; }

    // The texts of the paste confirmation for a review.
    static QString pasteMessage(const TerminalPaste::Review &review);
    static QString pasteInformation(const TerminalPaste::Review &review);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followStatus();
    void askAboutPaste(const TerminalPaste::Review &review, std::function<void(bool)> answer);

    QPointer<TerminalModel> model_;
    QWidget *banner_ = nullptr;
    QLabel *bannerLabel_ = nullptr;
    TerminalView *view_ = nullptr;
    QPointer<QMessageBox> pasteQuestion_;
};

} // namespace corvane
