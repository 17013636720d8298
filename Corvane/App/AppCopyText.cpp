// The names, full paths or details of the focused pane's targets on the desktop clipboard as plain text, for
// pasting into other programs.

#include "Corvane/App/AppModel.h"
#include "Corvane/Pane/PaneSides.h"
#include "TransferCore/Listing/SelectionText.h"
#include "TransferCore/PathText.h"

#include <QClipboard>
#include <QGuiApplication>

namespace corvane {

void AppModel::copyNamesOrPaths(bool names)
{
    const PaneModel &pane = sides_->focusedPane();
    std::vector<std::string> items;
    for (RemoteEntry &entry : pane.targets()) {
        if (names) {
            items.push_back(std::move(entry.name));
            continue;
        }
        // Only text comes of it: a name no operation would take (a control character in it) is still
        // copied, its path written out from the folder.
        std::optional<std::string> path = pane.fullPath(entry);
        items.push_back(path ? std::move(*path) : PathText::join(pane.location(), entry.name));
    }
    if (items.empty())
        return;
    replaceClipboardWithText(SelectionText::lines(items));
}

void AppModel::copyDetails(bool header)
{
    const std::vector<RemoteEntry> targets = sides_->focusedPane().targets();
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
