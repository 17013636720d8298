#pragma once

// The details of a queue row, which the queue panel shows in a popover on Enter, a double click, the row's
// menu and the explain button: the row's title ("big.bin failed"), then a line per part of its story (file,
// from, to, cause, next step, attempts; QueueRowText::explanation), each selectable; under them, where the
// panel offers it, the model's explanation (FailureExplanationView), which the details own. GUI thread only.

#include "Corvane/Queue/QueueRowText.h"

#include <QWidget>

class QLabel;

namespace corvane {

class QueueRowDetails final : public QWidget {
    Q_OBJECT
public:
    // `modelPart`, when given, is shown under the lines and owned from then on.
    explicit QueueRowDetails(const QueueRowText::Explanation &explanation, QWidget *modelPart = nullptr,
                             QWidget *parent = nullptr);

    // What the details say, as a person reads them: the title, then "<label>: <text>" a line each.
    QString text() const { return text_; }
    QLabel *titleLabel() const { return title_; }
    QWidget *modelPart() const { return modelPart_; }

private:
    QLabel *title_ = nullptr;
    QWidget *modelPart_ = nullptr;
    QString text_;
};

} // namespace corvane
