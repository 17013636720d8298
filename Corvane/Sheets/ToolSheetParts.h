#pragma once

// What the tool sheets (checksums, comparison, search, split) add to SheetFrame's form: the results area,
// which shows its content or, while there is nothing to show, a placeholder in the secondary colour centred
// in the area (or, while the content is being made, a spinning indicator in its place); and the status group
// of the bottom row, a small spinning indicator while work runs followed by one line of status in the caption
// size. The sheets retitle the frame's "Cancel" to "Close" (Escape) and keep the frame's default button for
// their main action (Return); their other buttons answer no key. GUI thread only.

#include <QStackedWidget>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractItemDelegate;
class QAbstractItemModel;
class QLabel;
class QListView;

namespace corvane {

class BusyIndicator;
class ElidedLabel;

class ResultsArea : public QStackedWidget {
    Q_OBJECT
public:
    // Takes `content` (a list, usually) as its child.
    ResultsArea(QWidget *content, const QString &placeholder, QWidget *parent = nullptr);

    void setPlaceholder(const QString &placeholder);
    void setPlaceholderShown(bool shown);
    bool placeholderShown() const;
    // The placeholder shows the indicator instead of its text.
    void setPlaceholderBusy(bool busy);
    QLabel *placeholder() const { return placeholder_; }
    BusyIndicator *indicator() const { return indicator_; }

private:
    QWidget *placeholderPage_ = nullptr;
    QLabel *placeholder_ = nullptr;
    BusyIndicator *indicator_ = nullptr;
    QWidget *content_ = nullptr;
};

class StatusGroup : public QWidget {
    Q_OBJECT
public:
    static constexpr int indicatorSide = 16;

    explicit StatusGroup(QWidget *parent = nullptr);

    // Hidden without a status; the indicator shows only while `working`.
    void setStatus(const std::optional<QString> &status, bool working);
    QString text() const;
    bool indicatorShown() const;

private:
    BusyIndicator *indicator_ = nullptr;
    ElidedLabel *label_ = nullptr;
};

// The list of a results area: rows of one height from `model`, drawn by `delegate` (which it takes), any
// number selected, no frame; Copy (the shortcut, or the context menu) puts the `copyRole` text of the
// selected rows on the clipboard, one a line, in row order.
QListView *resultsList(QAbstractItemModel *model, QAbstractItemDelegate *delegate, int copyRole);

// A warning about reading across a connection: the warning triangle and `text` in orange in the caption size,
// wrapping onto as many lines as it needs; spoken as the text. setWarningText changes it.
QWidget *warningRow(const QString &text);
void setWarningText(QWidget *row, const QString &text);

} // namespace corvane
