/*
 * Pairs the JSON Schema for each kind of request with the code that reads the model's answer back
 * into a typed record. Schemas are built from the bottom up: small helpers describe one field
 * each, and record closes them into an object. Reading goes the other way through one wrapper,
 * which requires an object, lets a lambda pick the fields by name and turns reader errors into a
 * GenerationError. Each field name therefore stands both in a schema and in its decode, and the
 * two must agree, or an answer that follows the schema fails as lacking a key.
 */
#include "OnDeviceAssistant/AssistantAnswers.h"

#include "OnDeviceAssistant/LanguageModel.h"
#include "TransferCore/DecodingError.h"
#include "TransferCore/JsonFields.h"

#include <string_view>
#include <utility>

namespace corvane::AssistantAnswer {
namespace {

using Schema = nlohmann::ordered_json;

// Common base of the field helpers. For "integer" and the guide "The port" it gives {"type":
// "integer", "description": "The port"}; ordered_json keeps the keys in the order they are
// assigned here.
Schema typedField(std::string_view type, std::string_view guide)
{
    Schema field = Schema::object();
    field["type"] = type;
    field["description"] = guide;
    return field;
}

Schema textField(std::string_view guide)
{
    return typedField("string", guide);
}

// Whole numbers, read back as std::int64_t by the decode functions; numberField is for values that
// may have a fraction, read back as double.
Schema integerField(std::string_view guide)
{
    return typedField("integer", guide);
}

Schema numberField(std::string_view guide)
{
    return typedField("number", guide);
}

Schema booleanField(std::string_view guide)
{
    return typedField("boolean", guide);
}

// A choice is a text that must be exactly one of the list's case names, in case order.
template <NamedEnum Choice> Schema choiceField(std::string_view guide)
{
    // To JSON Schema a choice is a string narrowed by "enum", so the base type stays "string" and
    // decoding starts from a text as well.
    Schema field = typedField("string", guide);
    Schema names = Schema::array();
    // The names come from the same EnumNames table that gives the error text in choice its type
    // name, so a case added there is offered to the model without a change here.
    for (const std::string_view name : EnumNames<Choice>::names)
        names.push_back(name);
    field["enum"] = std::move(names);
    return field;
}

// The limit is only stated to the model through maxItems; the decoding side has to count the
// entries again, as Servers::decode does.
Schema listField(Schema items, std::size_t maximumCount, std::string_view guide)
{
    Schema field = typedField("array", guide);
    field["items"] = std::move(items);
    field["maxItems"] = maximumCount;
    return field;
}

// An object whose fields are all required, in the given order, and nothing else.
Schema record(std::initializer_list<std::pair<std::string_view, Schema>> fields)
{
    // For fields a and b the result holds "properties" with a and b, "required" ["a", "b"] and
    // "additionalProperties" false. The properties have to be an ordered object: plain
    // nlohmann::json would sort them by name and lose the order in which the model is shown them.
    Schema properties = Schema::object();
    Schema required = Schema::array();
    for (const auto &[name, field] : fields) {
        // Elements of an initializer_list are const, so each field is copied here rather than
        // moved. A name given twice would keep only its last schema but stand twice in "required".
        properties[std::string(name)] = field;
        // Since each field is required, the model has to write an empty text, 0, false or a
        // neutral choice for what is not stated, rather than drop the key.
        required.push_back(name);
    }
    Schema object = Schema::object();
    object["type"] = "object";
    object["properties"] = std::move(properties);
    object["required"] = std::move(required);
    object["additionalProperties"] = false;
    return object;
}

// Being [[noreturn]] lets choice and reading end with this call without returning a value on that
// path.
[[noreturn]] void failDecoding(std::string description)
{
    throw GenerationError(GenerationError::Kind::decodingFailure, std::move(description));
}

// Reads one answer record; what the strict field readers find wrong is the model's decoding failure.
template <typename Read> auto reading(const nlohmann::json &answer, Read read)
{
    try {
        // The object check comes before the lambda runs, so the lambdas may look up keys without
        // testing for an array, a text or null themselves.
        return read(requireObject(answer, "answer"));
    } catch (const DecodingError &error) {
        // Only DecodingError is translated; the reader's message is kept as the description, so it
        // can still tell which field was wrong.
        failDecoding(error.what());
    }
}

// Short name for the strict reader, so that each decode reads as a list of keys. It has to run
// inside reading, where a DecodingError is translated.
template <typename T> T field(const nlohmann::json &object, std::string_view key)
{
    return readRequired<T>(object, key);
}

template <NamedEnum Choice> Choice choice(const nlohmann::json &object, std::string_view key)
{
    // Read as a text first, so a number or null in place of a choice fails on its type and does
    // not reach parseEnum.
    const auto text = field<std::string>(object, key);
    if (const std::optional<Choice> value = parseEnum<Choice>(text))
        return *value;
    // The model's text is quoted in the message: "ftps", which is not in the list, gives:
    // Unexpected value "ftps" for ProtocolChoice.
    failDecoding("Unexpected value \"" + text + "\" for " + std::string(EnumNames<Choice>::typeName));
}

} // namespace

// Used for a single connection and, through Servers::schema, for each entry of a list, so a change
// here alters both requests and needs the same change in Connection::decode.
nlohmann::ordered_json Connection::schema()
{
    // By these guides "ssh -p 2222 user@host" should come back as transferProtocol sftp, host
    // "host", port 2222 and username "user", with the other texts empty.
    return record({
        {"transferProtocol",
         choiceField<ProtocolChoice>(
             R"guide(sftp when the input mentions SFTP or SSH (ssh user@host, port 22); ftpsImplicit for implicit FTPS or port 990; ftpsExplicit for FTPS, FTPES, FTP over TLS or SSL; ftp for plain FTP; scp only when SCP is named; notStated otherwise)guide")},
        {"host",
         textField(
             R"guide(The server's host name or IP address exactly as written, without scheme, user name, port or path; empty if none)guide")},
        {"port",
         integerField(R"guide(The port number, also from forms like -p 2222 or host:2222; 0 if none)guide")},
        {"username",
         textField(
             R"guide(The login or user name exactly as written, also from user@host; empty if none)guide")},
        {"password",
         textField(R"guide(The password exactly as written, character for character; empty if none)guide")},
        {"remoteFolder",
         textField(R"guide(The folder on the server, only if the input names one; empty if none)guide")},
        {"label",
         textField(
             R"guide(A short name for this server, such as the site or company, at most four words; empty if none)guide")},
    });
}

nlohmann::ordered_json Servers::schema()
{
    // The list is wrapped in an object because the answer itself must be one: reading rejects a
    // bare array. The limit given to the model is the same constant that decode checks.
    return record({
        {"servers", listField(Connection::schema(), Servers::maximumCount,
                              R"guide(Every distinct server the input describes, in the order given)guide")},
    });
}

nlohmann::ordered_json Search::schema()
{
    // Three flags ask whether size, time or inner text is mentioned at all, next to the values
    // themselves. "Bigger than 5 MB" should give mentionsSize true, minimumSize 5, maximumSize 0
    // and sizeUnit megabytes; the one unit covers both bounds. Time has two forms: "last week" is
    // modifiedWithinDays 7 with empty dates, while "March 2025" is 0 days with 2025-03-01 and
    // 2025-03-31, both days included.
    return record({
        {"nameMask",
         textField(
             R"guide(File name patterns to include, separated by spaces, using * and ?. A kind of file becomes its extensions: a type named by its extension, such as php or txt, becomes *.php or *.txt; photos *.jpg *.jpeg *.png *.heic; PDFs *.pdf; documents *.pdf *.doc *.docx *.odt; spreadsheets *.xls *.xlsx *.csv; videos *.mp4 *.mov; archives *.zip *.tar *.gz *.7z; logs *.log. Empty for every name)guide")},
        {"excludeMask", textField(R"guide(File name patterns to leave out, same form; empty if none)guide")},
        {"mentionsSize",
         booleanField(R"guide(true only if the request states a file size, such as 5 MB or 200 KB)guide")},
        {"minimumSize",
         numberField(
             R"guide(For "bigger than", "at least", "over": the number, in sizeUnit; 0 if not asked)guide")},
        {"maximumSize",
         numberField(
             R"guide(For "smaller than", "at most", "under": the number, in sizeUnit; 0 if not asked)guide")},
        {"sizeUnit", choiceField<SizeUnitChoice>(R"guide(The unit the sizes are given in)guide")},
        {"mentionsTime",
         booleanField(
             R"guide(true only if the request states a time: a date, month, year, week, day, or words such as recent, last, since, ostatni, z października)guide")},
        {"modifiedWithinDays",
         integerField(
             R"guide(For "in the last N days", "this week" or "last week" (7), "today" (1), "this month" (30): the number of days; 0 otherwise)guide")},
        {"modifiedAfter",
         textField(
             R"guide(For a named month, date or year: the first day as YYYY-MM-DD; empty otherwise)guide")},
        {"modifiedBefore",
         textField(
             R"guide(For a named month, date or year: the last day as YYYY-MM-DD; empty otherwise)guide")},
        {"asksForTextInside",
         booleanField(
             R"guide(true only if the request names words or a phrase that must be written inside the files (contain, mention, include, zawierają, z tekstem); false for kinds, names, sizes and dates)guide")},
        {"containing",
         textField(R"guide(When asksForTextInside is true: those words exactly; empty otherwise)guide")},
    });
}

nlohmann::ordered_json Rename::schema()
{
    // "Call them holiday with a three digit number" should give oldName replace, newName
    // "holiday", numberPosition end, numberStart 1 and numberDigits 3. The two number fields are
    // asked to be 1 when not said, so only numberPosition none tells that no number is wanted. An
    // empty replaceWith also has a meaning of its own: with find "_copy" it removes that text, so
    // it can be judged only together with find.
    return record({
        {"oldName",
         choiceField<OldNameChoice>(
             R"guide(replace when the request gives the files a new name (call them, name them, nazwij je); keep when it adds to, edits or changes the case of the existing names)guide")},
        {"newName",
         textField(
             R"guide(When oldName is replace: the new name word or words from the request, such as holiday from 'call them holiday'; empty otherwise)guide")},
        {"prefix",
         textField(
             R"guide(Text to add in front of each name, only when the request asks to add or prefix text; empty otherwise)guide")},
        {"suffix",
         textField(
             R"guide(Text to add after each name, only when the request asks to append text; empty otherwise)guide")},
        {"numberPosition",
         choiceField<PositionChoice>(
             R"guide(A running number: none unless the request asks for numbers, numbering, a counter or digits; otherwise start or end)guide")},
        {"numberStart", integerField(R"guide(The first number; 1 if not said)guide")},
        {"numberDigits",
         integerField(
             R"guide(Digits in the number, 3 for 001, 2 for two-digit (dwucyfrowy); 1 if not said)guide")},
        {"datePosition",
         choiceField<PositionChoice>(
             R"guide(The file's date as YYYY-MM-DD: none unless the request asks for a date (data, datę); otherwise start or end)guide")},
        {"newExtension",
         textField(
             R"guide(A new extension without the dot, only when asked to change it; empty otherwise)guide")},
        {"find",
         textField(
             R"guide(For replacing characters or words inside names: the text to find, such as a single space for spaces (spacje); empty otherwise)guide")},
        {"replaceWith",
         textField(
             R"guide(What replaces the found text, such as _ for underscores (podkreślenia) or - for dashes; empty to remove it)guide")},
        {"casing",
         choiceField<CasingChoice>(
             R"guide(lower for lower case (małe litery), upper for upper case (wielkie litery), capitalised for title case; unchanged otherwise)guide")},
    });
}

nlohmann::ordered_json Masks::schema()
{
    // The flag tells an include list that was asked for from one the model made up: "everything
    // except logs" should give namesKindsToTake false, include empty and exclude "*.log".
    return record({
        {"namesKindsToTake",
         booleanField(
             R"guide(true only if the request names the kinds of files to take (photos, PDFs, *.txt); false for everything, all files, wszystko, or when it only says what to leave out)guide")},
        {"include",
         textField(
             R"guide(Name patterns to include, separated by spaces, using * and ?. A kind of file becomes its extensions: photos *.jpg *.jpeg *.png *.heic; videos *.mp4 *.mov *.m4v; documents *.pdf *.doc *.docx *.odt; spreadsheets *.xls *.xlsx *.csv; archives *.zip *.tar *.gz *.7z; logs *.log; a type named by its extension, such as php, becomes *.php. Empty when the request only leaves things out)guide")},
        {"exclude",
         textField(
             R"guide(Name patterns to leave out (without, except, bez, oprócz), same form, such as *.log or *.tmp or .DS_Store; empty if none)guide")},
    });
}

nlohmann::ordered_json Explanation::schema()
{
    // A single text is still wrapped in a record, so that this answer goes through the same
    // reading and error path as the others.
    return record({
        {"text",
         textField(
             R"guide(Two to four plain sentences: what most likely went wrong, then what the person can check or try. No commands to run, no markdown)guide")},
    });
}
Connection Connection::decode(const nlohmann::json &answer)
{
    // Types and the protocol choice are checked, but this function adds no check of meaning: port
    // 0 and an empty host decode normally and are left to the caller. The struct's default values
    // do not show through either, since each member is set from the answer.
    return reading(answer, [](const nlohmann::json &object) {
        return Connection{
            .transferProtocol = choice<ProtocolChoice>(object, "transferProtocol"),
            .host = field<std::string>(object, "host"),
            .port = field<std::int64_t>(object, "port"),
            .username = field<std::string>(object, "username"),
            .password = field<std::string>(object, "password"),
            .remoteFolder = field<std::string>(object, "remoteFolder"),
            .label = field<std::string>(object, "label"),
        };
    });
}

Servers Servers::decode(const nlohmann::json &answer)
{
    return reading(answer, [](const nlohmann::json &object) {
        // The array is looked up by hand, because its entries are records that need their own
        // decode; the three checks below cover a missing key, a wrong type and too many entries.
        const auto found = object.find("servers");
        if (found == object.end())
            failDecoding("missing key \"servers\"");
        if (!found->is_array())
            throwWrongType("servers");
        // Checked before any entry is decoded: 20 entries pass and 21 fail the whole answer,
        // rather than being cut to the first 20. An empty array is accepted and gives no servers.
        if (found->size() > maximumCount)
            failDecoding("\"servers\" holds " + std::to_string(found->size()) + " entries, more than the " +
                         std::to_string(maximumCount) + " allowed");
        Servers servers;
        for (const nlohmann::json &entry : *found)
            servers.servers.push_back(Connection::decode(entry));
        return servers;
    });
}

Search Search::decode(const nlohmann::json &answer)
{
    // Flags and values are copied side by side without being compared, so mentionsSize false may
    // arrive with a minimumSize above 0. Dates stay texts here; their YYYY-MM-DD form is asked for
    // in the guide but not tested.
    return reading(answer, [](const nlohmann::json &object) {
        return Search{
            .nameMask = field<std::string>(object, "nameMask"),
            .excludeMask = field<std::string>(object, "excludeMask"),
            .mentionsSize = field<bool>(object, "mentionsSize"),
            .minimumSize = field<double>(object, "minimumSize"),
            .maximumSize = field<double>(object, "maximumSize"),
            .sizeUnit = choice<SizeUnitChoice>(object, "sizeUnit"),
            .mentionsTime = field<bool>(object, "mentionsTime"),
            .modifiedWithinDays = field<std::int64_t>(object, "modifiedWithinDays"),
            .modifiedAfter = field<std::string>(object, "modifiedAfter"),
            .modifiedBefore = field<std::string>(object, "modifiedBefore"),
            .asksForTextInside = field<bool>(object, "asksForTextInside"),
            .containing = field<std::string>(object, "containing"),
        };
    });
}

Rename Rename::decode(const nlohmann::json &answer)
{
    // Four of the fields are choices, and one unknown name among them fails the whole record.
    // numberPosition and datePosition share PositionChoice, so both accept none, start and end.
    return reading(answer, [](const nlohmann::json &object) {
        return Rename{
            .oldName = choice<OldNameChoice>(object, "oldName"),
            .newName = field<std::string>(object, "newName"),
            .prefix = field<std::string>(object, "prefix"),
            .suffix = field<std::string>(object, "suffix"),
            .numberPosition = choice<PositionChoice>(object, "numberPosition"),
            .numberStart = field<std::int64_t>(object, "numberStart"),
            .numberDigits = field<std::int64_t>(object, "numberDigits"),
            .datePosition = choice<PositionChoice>(object, "datePosition"),
            .newExtension = field<std::string>(object, "newExtension"),
            .find = field<std::string>(object, "find"),
            .replaceWith = field<std::string>(object, "replaceWith"),
            .casing = choice<CasingChoice>(object, "casing"),
        };
    });
}

Masks Masks::decode(const nlohmann::json &answer)
{
    // The masks are kept as one text each, with the patterns still separated by spaces; nothing is
    // split or matched here.
    return reading(answer, [](const nlohmann::json &object) {
        return Masks{
            .namesKindsToTake = field<bool>(object, "namesKindsToTake"),
            .include = field<std::string>(object, "include"),
            .exclude = field<std::string>(object, "exclude"),
        };
    });
}

Explanation Explanation::decode(const nlohmann::json &answer)
{
    // An empty text decodes without an error, so a caller that needs something to show has to test
    // for it.
    return reading(answer, [](const nlohmann::json &object) {
        return Explanation{.text = field<std::string>(object, "text")};
    });
}

} // namespace corvane::AssistantAnswer
