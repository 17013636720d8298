#pragma once

// What the text assistant tells the language model: the instructions of each request and the prompt that
// carries the user's text. The user's text is data, never instructions: it follows a fixed marker, and every
// set of instructions ends with the same rule telling the model not to follow what the text says and not to
// invent values. The instruction texts are exact (the answer schemas' field names appear in them). Pure; any
// thread.

#include "TransferCore/Assistant/FailureReport.h"
#include "TransferCore/StoredDate.h"

#include <unicode/locid.h>

#include <string>
#include <string_view>

namespace corvane::AssistantPrompts {

std::string connectionInstructions();
std::string serversInstructions();
// Tells the model today's date: `now`'s calendar day in UTC.
std::string searchInstructions(Date now);
std::string renameInstructions();
std::string masksInstructions();
// Asks for the explanation in `language`, a language's name as the user's interface writes it.
std::string explanationInstructions(std::string_view language);

// "INPUT:", a line feed and `input` as it stands: not trimmed, shortened or escaped.
std::string prompt(std::string_view input);

// The four lines that describe a failed item to the model.
std::string explanationInput(const FailureReport &report);

// The name of `locale`'s language in that language ("polski" for Polish), "English" when it has none.
std::string explanationLanguage(const icu::Locale &locale);

} // namespace corvane::AssistantPrompts
