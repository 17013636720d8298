#include "OnDeviceAssistant/OnDeviceAssistant.h"

#include "OnDeviceAssistant/TesseractTextReader.h"

namespace corvane::OnDeviceAssistant {

std::unique_ptr<TextAssistant> makeAssistant()
{
    return nullptr;
}

std::unique_ptr<ImageTextReader> makeImageTextReader()
{
    return std::make_unique<TesseractTextReader>();
}

} // namespace corvane::OnDeviceAssistant
