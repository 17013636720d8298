#pragma once

// The rows of the checksum sheet's list, and how they are drawn. A row of a hashing run is the file's
// relative path over its digest (monospaced, secondary); a row of a verification is the path with the
// outcome after it, in the outcome's colour. Paths that do not fit lose their middle. Each row is spoken as
// one text: the path, then the digest or the outcome. GUI thread only.

#include "Corvane/Widgets/PaddedRowDelegate.h"
#include "TransferCore/FileTools/FileDigest.h"

#include <QAbstractListModel>
#include <QColor>

#include <vector>

namespace corvane {

class ChecksumRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        detailRole = Qt::UserRole + 1, // the digest, or the outcome's text
        toneRole,                      // a Tone
    };
    enum class Tone { secondary, success, warning };

    using QAbstractListModel::QAbstractListModel;

    void showLines(const std::vector<FileDigest::Line> &lines);
    void showVerifications(const std::vector<FileDigest::Verification> &verifications);
    bool showsVerifications() const { return showsVerifications_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // "matches", "differs", "missing", "not checked", or "unreadable — " and the reason.
    static QString outcomeText(const FileDigest::Outcome &outcome);
    static Tone outcomeTone(const FileDigest::Outcome &outcome);

private:
    struct Row {
        QString path;
        QString detail;
        Tone tone = Tone::secondary;
    };
    std::vector<Row> rows_;
    bool showsVerifications_ = false;
};

class ChecksumRowDelegate : public PaddedRowDelegate {
    Q_OBJECT
public:
    explicit ChecksumRowDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static QColor toneColor(ChecksumRowsModel::Tone tone, const QPalette &palette);
};

} // namespace corvane
