#pragma once

// What the previews show for a file they cannot show the content of: its icon (96 points, the file's own
// once found on the disk), its name in the headline style, and a detail line (its size, say) in the
// secondary colour, centred in the card. GUI thread only.

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace corvane {

class FileIcon;

class FileCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int iconSide = 96;

    explicit FileCard(QWidget *parent = nullptr);

    // Shows the file `name`, whose own icon is looked for at `localPath` (none: the generic icon), with no
    // detail.
    void setFile(const QString &name, std::optional<QString> localPath);
    void setDetail(const QString &detail);

    QLabel *nameLabel() const { return name_; }
    QLabel *detailLabel() const { return detail_; }

private:
    FileIcon *icon_ = nullptr;
    QLabel *name_ = nullptr;
    QLabel *detail_ = nullptr;
};

} // namespace corvane
