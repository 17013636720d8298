#pragma once

// Paints the server sidebar's list (SidebarItems), with no widget per row:
//   section header   the title in small bold type | the remove button of a group's section ("trash")
//   server row       lock | title over details | production badge | spinner while connecting, else the
//                    disconnect button ("eject") while connected
//   empty line       "No servers yet" in the secondary colour
// The parts of a server row stand 8 apart. The lock is "lock.open" in orange for plain FTP and "lock" in
// the secondary colour otherwise; the details are the protocol label, "·", the environment word and, while
// connected, "·" and "Connected" in green. The two buttons are hit-tested by the view through buttonRect.
// GUI thread only.

#include <QStyledItemDelegate>

namespace corvane {

class ConnectionProfile;
class SidebarItems;

class SidebarRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int partSpacing = 8;
    static constexpr int lockSide = 14;
    static constexpr int buttonSide = 16;

    explicit SidebarRowDelegate(QObject *parent = nullptr);

    // Where the row or header drawn in `rect` has its button (a group's remove button, a connected server's
    // disconnect button); empty when it shows none.
    static QRect buttonRect(const SidebarItems &items, const QModelIndex &index, const QRect &rect);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The buttons' help texts, over the buttons only.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    void paintHeader(QPainter &painter, const QStyleOptionViewItem &option, const SidebarItems &items,
                     const QModelIndex &index) const;
    void paintServer(QPainter &painter, const QStyleOptionViewItem &option, const SidebarItems &items,
                     const QModelIndex &index) const;
    void paintDetails(QPainter &painter, const QPalette &palette, const QRect &line,
                      const ConnectionProfile &profile, bool connected) const;
};

} // namespace corvane
