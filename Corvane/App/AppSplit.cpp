#include "Corvane/App/AppModel.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneSides.h"

namespace corvane {

void AppModel::split()
{
    sides_->focusedPane().addToCounter(PaneModel::Field::splitRequest);
}

} // namespace corvane
