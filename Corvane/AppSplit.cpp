#include "Corvane/AppModel.h"
#include "Corvane/PaneModel.h"

namespace corvane {

void AppModel::split()
{
    focusedPane().addToCounter(PaneModel::Field::splitRequest);
}

} // namespace corvane
