// The names, full paths or details of the focused pane's targets on the desktop clipboard as plain text, for
// pasting into other programs.

#include "Corvane/AppModel.h"
#include "TransferCore/Listing/SelectionText.h"

#include <QClipboard>
#include <QGuiApplication>

namespace corvane {

void AppModel::copyNamesOrPaths(bool names)
{
    const PaneModel &pane = focusedPane();
    std::vector<std::string> items;
    if (names) {
        for (RemoteEntry &entry : pane.targets())
            items.push_back(std::move(entry.name));
    } else {
        items = pane.targetPaths();
    }
    if (items.empty())
        return;
    replaceClipboardWithText(SelectionText::lines(items));
}

void AppModel::copyDetails(bool header)
{
    const std::vector<RemoteEntry> targets = focusedPane().targets();
    if (targets.empty())
        return;
    replaceClipboardWithText(SelectionText::table(targets, header));
}

void AppModel::replaceClipboardWithText(const std::string &text)
{
    QGuiApplication::clipboard()->setText(QString::fromStdString(text), QClipboard::Clipboard);
    if (!clipboard_)
        return;
    clipboard_.reset();
    emit changed(Field::clipboard);
}

} // namespace corvane
