#pragma once

// The small tag that names a server's environment ("DEV", "STAGING", "PROD") so that a production server
// stands out: bold small capitals on a rounded tint, orange for production, grey for the others. Spoken as
// the whole word ("production"). GUI thread.

#include "TransferCore/ServerEnvironment.h"

#include <QString>
#include <QWidget>

class QPainter;

namespace corvane {

class EnvironmentBadge : public QWidget {
    Q_OBJECT
public:
    explicit EnvironmentBadge(ServerEnvironment environment, QWidget *parent = nullptr);

    ServerEnvironment environment() const { return environment_; }
    void setEnvironment(ServerEnvironment environment);

    // "DEV", "STAGING", "PROD".
    static QString text(ServerEnvironment environment);
    // "development", "staging", "production".
    static QString spokenText(ServerEnvironment environment);
    // The fill behind the text: orange at 25 % for production, the secondary colour at 15 % otherwise.
    static QColor fill(ServerEnvironment environment, const QPalette &palette);

    // The badge's size, and the badge drawn into `area`, for views that draw one without a widget.
    static QSize sizeFor(ServerEnvironment environment);
    static void paint(QPainter &painter, const QRect &area, ServerEnvironment environment,
                      const QPalette &palette);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ServerEnvironment environment_;
};

} // namespace corvane
