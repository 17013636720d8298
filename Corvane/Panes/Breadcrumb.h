#pragma once

// The path bar of a pane: its folder as a row of clickable segments from the root to the folder itself,
// scrolled so that the folder stays in view. Clicking an enclosing folder's segment asks to go there; the
// last segment (the folder shown) does nothing. Its context menu copies the whole path, whichever segment
// is under the pointer. Neither the bar nor its segments take the keyboard.
//
// A segment is identified by its path: the bar scrolls the segment whose path equals the location to its
// trailing edge when it is first shown, whenever the location changes and whenever it is resized. A location
// written with a trailing slash has no such segment, and then the bar does not scroll.
//
// GUI thread.

#include <QScrollArea>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QToolButton;

namespace corvane {

class Breadcrumb : public QScrollArea {
    Q_OBJECT
public:
    struct Segment {
        QString title;
        QString path;
        friend bool operator==(const Segment &, const Segment &) = default;
    };

    // "/" first, then one segment per non-empty piece between slashes, each with the path up to it; a path
    // without a leading slash reads as if it had one. Pure.
    static std::vector<Segment> segments(const QString &location);

    explicit Breadcrumb(std::function<void(const QString &)> navigate, QWidget *parent = nullptr);

    const QString &location() const { return location_; }
    void setLocation(const QString &location);

    // The segment buttons in order, for tests.
    std::vector<QToolButton *> segmentButtons() const;
    // The context menu's one item.
    QAction *copyPathAction() const { return copyPath_; }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void scrollToLocation();

    std::function<void(const QString &)> navigate_;
    QString location_;
    QWidget *row_;
    QAction *copyPath_;
    QMenu *menu_;
};

} // namespace corvane
