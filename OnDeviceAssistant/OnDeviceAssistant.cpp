#include "OnDeviceAssistant/OnDeviceAssistant.h"

namespace corvane::OnDeviceAssistant {

std::unique_ptr<TextAssistant> makeAssistant()
{
    return nullptr;
}

} // namespace corvane::OnDeviceAssistant
