#pragma once

// The two questions of a transfer's or a plain connection's course: a name that already exists at the
// target (ConflictView) and a server reached without encryption (UnencryptedView). Each button press gives
// one answer through the view's action; neither view closes itself, stores anything or talks to the
// network. Escape belongs to the question panel, which answers `cancelled`. No button is a default one, so
// Return does nothing. GUI thread.

#include "Corvane/Interaction/SignInPrompts.h"
#include "TransferCore/InteractionRequest.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

#include <optional>

class QCheckBox;

namespace corvane {

// `text` cut at its head, with "…" in front, to the longest end that fits in `lines` lines of `width`
// pixels when broken anywhere; `text` itself when it fits. Keeps a path's file name in view.
QString elideHead(const QString &text, const QFont &font, int width, int lines);

// A selectable text of at most two lines that loses its beginning, never its end, when it is too long.
class HeadElidedText final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit HeadElidedText(QString text, QWidget *parent = nullptr);
    QString fullText() const { return text_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString text_;
};

class ConflictView final : public QWidget {
    Q_OBJECT
public:
    // The request's policy is not shown: the user picks one here.
    ConflictView(const std::string &path, const std::optional<ConflictComparison> &comparison,
                 AnswerAction answer, QWidget *parent = nullptr);

    // How a comparison's newer side is judged here: by modification times, more than 2 s apart.
    static constexpr double newerToleranceSeconds = 2.0;
    // Whether "Replace if newer" is offered: with no comparison, or when one side is clearly newer.
    static bool offersReplaceIfNewer(const std::optional<ConflictComparison> &comparison);
    // A modification date in the user's locale and time zone: year, abbreviated month, day, hour, minute.
    static QString dateText(Date date);

private:
    AnswerAction answer_;
    QCheckBox *applyToRest_;
};

class UnencryptedView final : public QWidget {
    Q_OBJECT
public:
    UnencryptedView(const std::string &host, AnswerAction answer, QWidget *parent = nullptr);
};

} // namespace corvane
