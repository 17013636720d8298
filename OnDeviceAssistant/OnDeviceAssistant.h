#pragma once

#include "TransferCore/Assistant/ImageTextReader.h"

#include <memory>

namespace corvane {

// A text assistant over the system's on-device language model. Its requests arrive with the assistant's own
// work; the type exists here so that callers can hold the optional assistant.
class TextAssistant {
public:
    virtual ~TextAssistant() = default;
};

namespace OnDeviceAssistant {

// The assistant, or none where no on-device language model is available. Linux has none, so this is always
// empty and every caller takes its "not available" path.
std::unique_ptr<TextAssistant> makeAssistant();

// A new reader of the text in pictures. Text recognition runs on every machine, so there always is one.
std::unique_ptr<ImageTextReader> makeImageTextReader();

} // namespace OnDeviceAssistant
} // namespace corvane
