#pragma once

// What a pane shows when its listing is incomplete or failed: the banner about names that could not be read
// (above the listing), and the failure view that takes the listing's place. Both only draw what they are
// given; the pane view decides when each shows. GUI thread only.

#include "TransferCore/TransferError.h"

#include <QWidget>

#include <cstdint>

class QLabel;
class QPushButton;

namespace corvane {

// The headline of a failed listing; it depends on the category alone.
QString listingFailureTitle(TransferErrorCategory category);

// "N names on this server could not be read and are not shown." ("in this folder" for a folder of this
// computer), on pale yellow, with the likely reason as its tooltip. A divider line closes it at the bottom.
class UnreadableNamesBanner : public QWidget {
    Q_OBJECT
public:
    enum class Place { thisComputer, server };

    explicit UnreadableNamesBanner(QWidget *parent = nullptr);

    void setCount(std::int64_t count, Place place);
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *text_;
};

// The title of a failed listing, the failure's message under it (plain text, since it may come from a
// server, and selectable so that it can be copied), and "Try again", which only reports its press.
class ListingFailureView : public QWidget {
    Q_OBJECT
public:
    explicit ListingFailureView(QWidget *parent = nullptr);

    void setFailure(TransferErrorCategory category, const QString &message);
    QString title() const;
    QString message() const;
    QPushButton *tryAgainButton() const { return tryAgain_; }

signals:
    void tryAgain();

private:
    QLabel *title_;
    QLabel *message_;
    QPushButton *tryAgain_;
};

} // namespace corvane
