/*
 * Passes a split command on by raising the focused pane's request counter.
 */
#include "Corvane/AppModel.h"
#include "Corvane/PaneModel.h"
#include "Corvane/PaneSides.h"

namespace corvane {

void AppModel::split()
{
    sides_->focusedPane().addToCounter(PaneModel::Field::splitRequest);
}

} // namespace corvane
