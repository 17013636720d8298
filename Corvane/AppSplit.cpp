#include "Corvane/AppModel.h"
#include "Corvane/FileTools/SplitSheet.h"
#include "Corvane/PaneModel.h"

namespace corvane {

void AppModel::split()
{
    PaneModel &pane = focusedPane();
    const std::vector<RemoteEntry> targets = pane.targets();
    if (targets.empty() || targets.front().kind != RemoteEntry::Kind::file)
        return;
    setSplitRequest(
        std::make_shared<SplitRequest>(SplitRequest{Uuid::random(), targets.front(), &pane, &otherPane()}));
}

} // namespace corvane
