#pragma once

// The text assistant over a language model on this machine. Each request checks that the model is
// available, asks it once for one structured answer (AssistantAnswers.h) under the request's instructions
// (AssistantPrompts.h), and turns the answer into a draft, dropping what the task can tell the user did not
// ask for. The model's generation failures become TextAssistantError by one table (mappedGenerationError);
// anything else it raises, a stop among them, passes unchanged. No state between requests: one instance
// serves any number of requests at once. Texts, prompts and answers are never logged or written anywhere.

#include "OnDeviceAssistant/LanguageModel.h"
#include "TransferCore/Assistant/TextAssistant.h"
#include "TransferCore/Assistant/TextAssistantError.h"

#include <memory>

namespace corvane {

class ModelTextAssistant final : public TextAssistant {
public:
    explicit ModelTextAssistant(std::shared_ptr<const LanguageModel> model);

    ConnectionDraft draftConnection(std::string_view text, std::stop_token stop) const override;
    SearchDraft draftSearch(std::string_view request, Date now, std::stop_token stop) const override;
    RenameDraft draftRename(std::string_view request, std::stop_token stop) const override;
    MaskDraft draftMasks(std::string_view request, std::stop_token stop) const override;
    std::vector<ConnectionDraft> findServers(std::string_view text, std::stop_token stop) const override;
    // The explanation in the language of the user's locale (ICU's default locale).
    std::string explainFailure(const FailureReport &report, std::stop_token stop) const override;

private:
    std::shared_ptr<const LanguageModel> model_;
};

// What the caller receives for a generation failure: unavailable for missing assets; declined with the
// model's description for a guardrail, an unsupported language and a refusal; failed with it otherwise.
TextAssistantError mappedGenerationError(const GenerationError &error);

} // namespace corvane
