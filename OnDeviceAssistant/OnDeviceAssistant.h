#pragma once

#include "TransferCore/Assistant/ImageTextReader.h"
#include "TransferCore/Assistant/TextAssistant.h"

#include <memory>

namespace corvane {

namespace OnDeviceAssistant {

// The assistant, or none where no on-device language model is available. Linux has none, so this is always
// empty and every assistant feature is absent (not disabled). ModelTextAssistant is what it would hand out
// over a model plugged in behind LanguageModel.
std::unique_ptr<TextAssistant> makeAssistant();

// A new reader of the text in pictures. Text recognition runs on every machine, so there always is one.
std::unique_ptr<ImageTextReader> makeImageTextReader();

} // namespace OnDeviceAssistant
} // namespace corvane
