#pragma once

// The "Updates" tab of the settings: the two update switches, "Check Now" beside the running version, the
// line about an update waiting for the transfers, and which server the application asks. It shows and
// drives the updater model: "Check Now" is enabled while the model can check and starts a check whose
// result the updater's own dialog shows; the waiting line shows while the model waits for transfers.
//
// GUI thread only. The updater model must outlive the tab.

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace corvane {

class UpdaterModel;

class UpdatesTab : public QWidget {
    Q_OBJECT
public:
    explicit UpdatesTab(UpdaterModel &updater, QWidget *parent = nullptr);

    QCheckBox *automaticSwitch() const { return automatic_; }
    QCheckBox *betaSwitch() const { return beta_; }
    QPushButton *checkButton() const { return check_; }
    QLabel *versionLabel() const { return version_; }
    QLabel *waitingLine() const { return waiting_; }
    QLabel *serverText() const { return server_; }

    // What the last help text says for the feed at `feedURL` (as the settings hold it).
    static QString serverHelp(const QString &feedURL);

private:
    UpdaterModel &updater_;
    QCheckBox *automatic_;
    QCheckBox *beta_;
    QPushButton *check_;
    QLabel *version_;
    QLabel *waiting_;
    QLabel *server_;
};

} // namespace corvane
