/*
 * Turns a user's text into drafts of connections, searches, renames and masks, or a failure into
 * an explanation, by asking a language model. Each public method passes its instructions and input
 * to answerTo, which checks that the model is available, gets the JSON, decodes it into a typed
 * answer and maps generation errors. The method then converts that answer into a draft, leaving
 * unset what the model marked as not stated. Nothing is kept between calls except the shared
 * pointer to the model.
 */
#include "OnDeviceAssistant/ModelTextAssistant.h"

#include "OnDeviceAssistant/AssistantAnswers.h"
#include "OnDeviceAssistant/AssistantPrompts.h"
#include "TransferCore/UnicodeText.h"

#include <nlohmann/json.hpp>

namespace corvane {
namespace {

namespace Answer = AssistantAnswer;

// An empty text (after trimming) is the model's way of stating nothing.
std::optional<std::string> stated(std::string_view text)
{
    const std::string_view value = trimmed(text, Trim::whiteSpaceAndLineBreaks);
    if (value.empty())
        return std::nullopt;
    return std::string(value);
}

// The model marks a missing value with notStated, an empty text or a port below 1, and each of
// these leaves its field unset. The protocol is carried over by its text form, so the two enums
// have to spell their values alike.
ConnectionDraft connectionDraft(const Answer::Connection &answer)
{
    ConnectionDraft draft;
    if (answer.transferProtocol != Answer::ProtocolChoice::notStated)
        draft.transferProtocol = parseEnum<TransferProtocol>(toString(answer.transferProtocol));
    draft.host = stated(answer.host);
    if (answer.port >= 1)
        draft.port = answer.port;
    draft.username = stated(answer.username);
    if (!answer.password.empty())
        draft.password = answer.password; // exactly as written, spaces and all
    draft.remotePath = stated(answer.remoteFolder);
    draft.name = stated(answer.label);
    return draft;
}

// The result is dereferenced without a test, so each PositionChoice needs a Position with the same
// text form. Keep the two enums in step.
RenameDraft::Parts::Position position(Answer::PositionChoice choice)
{
    return *parseEnum<RenameDraft::Parts::Position>(toString(choice));
}

bool containsIgnoringCase(std::string_view text, std::string_view part)
{
    return lowercased(text).find(lowercased(part)) != std::string::npos;
}

// The model's answer of type `Answer` to one request: unavailable when the model is not, generation errors
// (those of reading the answer among them) mapped, everything else passed on.
template <typename Answer>
Answer answerTo(const LanguageModel &model, const std::string &instructions, std::string_view input,
                std::stop_token stop)
{
    // Inside this function `Answer` is the template parameter, which hides the namespace alias of
    // the same name.
    if (!model.isAvailable())
        throw TextAssistantError::unavailable();
    // Decoding is inside the try as well, so an answer that does not fit its type is mapped like a
    // failed generation. A cancellation is not a GenerationError and passes through unchanged.
    try {
        return Answer::decode(
            model.respond(instructions, AssistantPrompts::prompt(input), Answer::schema(), std::move(stop)));
    } catch (const GenerationError &error) {
        throw mappedGenerationError(error);
    }
}

} // namespace

// Sorts failures by what the user can be told: the model is missing, it would not answer, or
// something went wrong. The last two keep the model's own description.
TextAssistantError mappedGenerationError(const GenerationError &error)
{
    switch (error.kind()) {
    case GenerationError::Kind::assetsUnavailable:
        return TextAssistantError::unavailable();
    case GenerationError::Kind::guardrailViolation:
    case GenerationError::Kind::unsupportedLanguageOrLocale:
    case GenerationError::Kind::refusal:
        return TextAssistantError::declined(error.description());
    case GenerationError::Kind::decodingFailure:
    case GenerationError::Kind::other:
        break;
    }
    return TextAssistantError::failed(error.description());
}

ModelTextAssistant::ModelTextAssistant(std::shared_ptr<const LanguageModel> model) : model_(std::move(model))
{}

ConnectionDraft ModelTextAssistant::draftConnection(std::string_view text, std::stop_token stop) const
{
    return connectionDraft(answerTo<Answer::Connection>(*model_, AssistantPrompts::connectionInstructions(),
                                                        text, std::move(stop)));
}

SearchDraft ModelTextAssistant::draftSearch(std::string_view request, Date now, std::stop_token stop) const
{
    const auto answer = answerTo<Answer::Search>(*model_, AssistantPrompts::searchInstructions(now), request,
                                                 std::move(stop));
    SearchDraft draft;
    draft.nameMask = stated(answer.nameMask);
    draft.excludeMask = stated(answer.excludeMask);
    // The flag decides whether the numbers count, because the model has to fill in the schema even
    // when the request gives no size. With mentionsSize false, a minimumSize of 10 is ignored;
    // with it true, 0 still means no limit on that side.
    if (answer.mentionsSize) {
        if (answer.minimumSize > 0)
            draft.minimumSize = answer.minimumSize;
        if (answer.maximumSize > 0)
            draft.maximumSize = answer.maximumSize;
    }
    // The unit is set even when no size is. As in position(), its text form has to exist in the
    // draft's enum.
    draft.sizeUnit = *parseEnum<SearchDraft::SizeUnit>(toString(answer.sizeUnit));
    // Gated like the sizes: without mentionsTime, neither the days nor the dates reach the draft.
    if (answer.mentionsTime) {
        if (answer.modifiedWithinDays >= 1)
            draft.modifiedWithinDays = answer.modifiedWithinDays;
        draft.modifiedAfter = stated(answer.modifiedAfter);
        draft.modifiedBefore = stated(answer.modifiedBefore);
    }
    if (answer.asksForTextInside)
        draft.containing = stated(answer.containing);
    // This comes last because it works on the finished draft, comparing it with the user's own
    // words and not with the model's answer.
    return draft.droppingUnrequestedText(request);
}

RenameDraft ModelTextAssistant::draftRename(std::string_view request, std::stop_token stop) const
{
    const auto answer =
        answerTo<Answer::Rename>(*model_, AssistantPrompts::renameInstructions(), request, std::move(stop));
    // Whether the old name stays follows from the new name alone, not from the model's oldName.
    const std::string_view trimmedName = trimmed(answer.newName, Trim::horizontalWhiteSpace);
    // The model may give the new name a second time as the prefix. With newName "Trip" and prefix
    // "trip", the prefix is dropped, so the text before is "Trip" and not "tripTrip".
    const std::string prefix = lowercased(answer.prefix) == lowercased(answer.newName) ? "" : answer.prefix;
    // A new name of blanks alone counts as none, and the old name is kept. Any other name is used
    // as the model wrote it, outer spaces included.
    const std::string name = trimmedName.empty() ? "" : answer.newName;
    const RenameDraft::Parts parts{
        .textBefore = prefix + name,
        .keepsOldName = trimmedName.empty(),
        .textAfter = answer.suffix,
        .counter = position(answer.numberPosition),
        .date = position(answer.datePosition),
        .newExtension = answer.newExtension,
    };

    RenameDraft draft;
    // The parts are first checked against the request and only then written out as a pattern,
    // since single parts are easier to drop than pieces of finished pattern text.
    draft.pattern = parts.keepingRequested(request).patternText();
    draft.counterStart = answer.numberStart;
    draft.counterStep = 1;
    draft.counterWidth = answer.numberDigits;
    // A search text is accepted only when the user wrote it, and so is its replacement unless that
    // is empty, which means deletion. For "replace IMG with Trip", find "img" and replaceWith
    // "trip" pass, while find "DSC" leaves draft.find unset.
    if (!answer.find.empty() && containsIgnoringCase(request, answer.find) &&
        (answer.replaceWith.empty() || containsIgnoringCase(request, answer.replaceWith)))
        draft.find = answer.find;
    draft.replaceWith = answer.replaceWith;
    draft.isRegularExpression = false;
    // Not dereferenced, unlike the positions: a casing without a counterpart in RenamePlan leaves
    // the field unset.
    draft.casing = parseEnum<RenamePlan::Casing>(toString(answer.casing));
    return draft;
}

MaskDraft ModelTextAssistant::draftMasks(std::string_view request, std::stop_token stop) const
{
    const auto answer =
        answerTo<Answer::Masks>(*model_, AssistantPrompts::masksInstructions(), request, std::move(stop));
    MaskDraft draft;
    // Only the include mask depends on the flag; an exclude mask is taken whenever it is not
    // blank.
    if (answer.namesKindsToTake)
        draft.include = stated(answer.include);
    draft.exclude = stated(answer.exclude);
    return draft;
}

std::vector<ConnectionDraft> ModelTextAssistant::findServers(std::string_view text,
                                                             std::stop_token stop) const
{
    const auto answer =
        answerTo<Answer::Servers>(*model_, AssistantPrompts::serversInstructions(), text, std::move(stop));
    // The drafts keep the order of the answer, and repeated servers are not merged. An answer
    // without servers gives an empty list, not an error.
    std::vector<ConnectionDraft> drafts;
    drafts.reserve(answer.servers.size());
    for (const Answer::Connection &server : answer.servers)
        drafts.push_back(connectionDraft(server));
    return drafts;
}

std::string ModelTextAssistant::explainFailure(const FailureReport &report, std::stop_token stop) const
{
    // The language is read from ICU's default locale at each call, so a changed default applies to
    // the next explanation.
    const std::string language = AssistantPrompts::explanationLanguage(icu::Locale::getDefault());
    const auto answer =
        answerTo<Answer::Explanation>(*model_, AssistantPrompts::explanationInstructions(language),
                                      AssistantPrompts::explanationInput(report), std::move(stop));
    // No text left after clipping is reported as nothingFound, so a caller never has to handle a
    // missing explanation as a result.
    std::optional<std::string> text = FailureReport::clippedText(answer.text);
    if (!text)
        throw TextAssistantError::nothingFound();
    return std::move(*text);
}

} // namespace corvane
