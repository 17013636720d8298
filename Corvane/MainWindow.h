#pragma once

// The main window: the messages of the application model above the two sides, each a tab strip over its
// selected tab, side by side; the focused side is marked. The start-up message and the
// notice are banners with "Dismiss"; an operation's failure is a window-modal alert. Dismissing either
// clears its message in the model. GUI thread only.

#include <QMainWindow>
#include <QPointer>

#include <QMessageBox>
class QSplitter;

namespace corvane {

class AppModel;
class MessageBanner;
class TabbedPaneView;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize defaultSize{1360, 820};
    static constexpr QSize minimumWindowSize{900, 560};

    explicit MainWindow(AppModel &model, QWidget *parent = nullptr);

    MessageBanner *startupBanner() const { return startupBanner_; }
    MessageBanner *noticeBanner() const { return noticeBanner_; }
    // The alert of the failure shown, or nullptr.
    QMessageBox *failureAlert() const { return failureAlert_; }
    QSplitter *sides() const { return sides_; }
    TabbedPaneView *leftSide() const { return leftSide_; }
    TabbedPaneView *rightSide() const { return rightSide_; }

signals:
    // The window showed for the first time.
    void firstShown();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showFailure();

    AppModel &model_;
    MessageBanner *startupBanner_;
    MessageBanner *noticeBanner_;
    QSplitter *sides_;
    TabbedPaneView *leftSide_;
    TabbedPaneView *rightSide_;
    QPointer<QMessageBox> failureAlert_;
    bool hasShown_ = false;
};

} // namespace corvane
