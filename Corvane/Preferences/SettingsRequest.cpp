#include "Corvane/Preferences/SettingsRequest.h"

namespace corvane {

void SettingsRequest::raise(const QObject &model)
{
    if (auto *request = model.findChild<SettingsRequest *>(QString(), Qt::FindDirectChildrenOnly))
        emit request->raised();
}

} // namespace corvane
