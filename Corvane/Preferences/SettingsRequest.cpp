/*
 * Turns a call to raise() into the raised signal.
 */
#include "Corvane/Preferences/SettingsRequest.h"

namespace corvane {

void SettingsRequest::raise()
{
    emit raised();
}

} // namespace corvane
