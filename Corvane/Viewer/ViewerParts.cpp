/*
 * Builds a text view without a parent, so the caller must put it in a layout or stack that takes
 * ownership.
 */
#include "Corvane/Viewer/ViewerParts.h"

#include <QPlainTextEdit>

namespace corvane::ViewerParts {

QPlainTextEdit *readOnlyText(PromptParts::TextStyle style)
{
    auto *view = new QPlainTextEdit;
    view->setReadOnly(true);
    // Set after setReadOnly, which resets these flags; the keyboard flag adds selecting by keys.
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setFont(PromptParts::monospacedFont(style));
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->document()->setDocumentMargin(4);
    return view;
}

} // namespace corvane::ViewerParts
