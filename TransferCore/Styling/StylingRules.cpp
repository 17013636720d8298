/*
 * Finds the styling rule for a file name, supplies a starting set, and stores the list as JSON.
 * Lookup stops at the first match, so list order is part of the data and must survive encoding,
 * which the JSON array ensures.
 */
#include "TransferCore/Styling/StylingRules.h"

#include "TransferCore/DecodingError.h"
#include "TransferCore/JsonFields.h"
#include "TransferCore/Listing/SelectionMask.h"

namespace corvane {

const StylingRule *StylingRules::firstRule(std::string_view name) const
{
    for (const StylingRule &rule : rules) {
        if (!rule.mask.empty() && SelectionMask::matches(name, rule.mask))
            return &rule;
    }
    return nullptr;
}

std::optional<std::string> StylingRules::label(std::string_view name) const
{
    if (const StylingRule *rule = firstRule(name))
        return rule->label;
    return std::nullopt;
}

const StylingRules &StylingRules::suggested()
{
    // The identifiers are random, so building the set once keeps them stable within a run; they
    // differ in the next run. For "notes.md" the first four masks fail and the fifth gives
    // "document".
    static const StylingRules set{{
        {Uuid::random(), "*.zip;*.tar;*.gz;*.7z;*.rar", "brown", "doc.zipper", "archive"},
        {Uuid::random(), "*.png;*.jpg;*.jpeg;*.gif;*.heic;*.tiff", "purple", "photo", "image"},
        {Uuid::random(), "*.mp4;*.mov;*.mkv;*.avi;*.m4v", "pink", "film", "video"},
        {Uuid::random(), "*.swift;*.c;*.h;*.py;*.js;*.ts;*.rb;*.go;*.rs", "blue",
         "chevron.left.forwardslash.chevron.right", "source"},
        {Uuid::random(), "*.md;*.txt;*.rtf;*.pdf", "green", "doc.text", "document"},
    }};
    return set;
}

std::string StylingRules::encode() const
{
    return Json{{"rules", rules}}.dump();
}

StylingRules StylingRules::decode(std::string_view bytes)
{
    Json document;
    try {
        document = Json::parse(bytes);
    } catch (const Json::parse_error &error) {
        // Turns the JSON library's own exception into DecodingError, so callers handle one type
        // for both malformed text and valid JSON of the wrong shape, such as {}.
        throw DecodingError(std::string("the styling rules are not JSON: ") + error.what());
    }
    const Json &object = requireObject(document, "the styling rules");
    return StylingRules{readRequired<std::vector<StylingRule>>(object, "rules")};
}

} // namespace corvane
