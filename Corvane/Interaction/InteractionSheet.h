#pragma once

// The question panel: a window-modal dialog with a title bar only, holding the optional server line above
// the view that fits the request. Every way of closing it without a button (Escape, the window manager's
// close) answers `cancelled`; the panel never hides itself: the presenter withdraws it when the broker's
// token changes. GUI thread.

#include "Corvane/Interaction/SignInPrompts.h"
#include "TransferCore/InteractionRequest.h"

#include <QDialog>
#include <QString>
#include <QWidget>

#include <optional>

namespace corvane {

// The panel's content: the server line, when given, then the request's view.
class InteractionSheet final : public QWidget {
    Q_OBJECT
public:
    InteractionSheet(const InteractionRequest &request, const std::optional<QString> &server,
                     AnswerAction answer, QWidget *parent = nullptr);
};

class InteractionPanel final : public QDialog {
    Q_OBJECT
public:
    InteractionPanel(const InteractionRequest &request, const std::optional<QString> &server,
                     AnswerAction answer, QWidget *host);

    // Answers `cancelled`; the panel stays until it is withdrawn.
    void reject() override;

private:
    AnswerAction answer_;
};

} // namespace corvane
