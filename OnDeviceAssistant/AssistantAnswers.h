#pragma once

// The answers the language model is asked for, one record per request. Each record has a schema (a JSON
// Schema the model is shown, fields in a fixed order, each with the guide text that tells the model what to
// write there) and a strict reading of the model's JSON: every field is required and read by name, a wrong
// type or a choice outside its list fails the reading with GenerationError::Kind::decodingFailure. The
// field names, their order, the choice names and the guide texts are part of the prompt: the instructions
// refer to them, so they change only together.
//
// An empty text and 0 are how the model says a value is not stated; turning them into absent draft fields is
// the tasks' business (ModelTextAssistant). Pure; any thread.

#include "TransferCore/EnumText.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::AssistantAnswer {

enum class ProtocolChoice { notStated, sftp, ftp, ftpsExplicit, ftpsImplicit, scp };
enum class SizeUnitChoice { bytes, kilobytes, megabytes, gigabytes };
enum class PositionChoice { none, start, end };
enum class CasingChoice { unchanged, lower, upper, capitalised };
enum class OldNameChoice { keep, replace };

struct Connection {
    ProtocolChoice transferProtocol = ProtocolChoice::notStated;
    std::string host;
    std::int64_t port = 0;
    std::string username;
    std::string password;
    std::string remoteFolder;
    std::string label;

    static nlohmann::ordered_json schema();
    static Connection decode(const nlohmann::json &answer);
};

struct Servers {
    static constexpr std::size_t maximumCount = 20;
    std::vector<Connection> servers;

    static nlohmann::ordered_json schema();
    static Servers decode(const nlohmann::json &answer);
};

struct Search {
    std::string nameMask;
    std::string excludeMask;
    bool mentionsSize = false;
    double minimumSize = 0;
    double maximumSize = 0;
    SizeUnitChoice sizeUnit = SizeUnitChoice::bytes;
    bool mentionsTime = false;
    std::int64_t modifiedWithinDays = 0;
    std::string modifiedAfter;
    std::string modifiedBefore;
    bool asksForTextInside = false;
    std::string containing;

    static nlohmann::ordered_json schema();
    static Search decode(const nlohmann::json &answer);
};

struct Rename {
    OldNameChoice oldName = OldNameChoice::keep;
    std::string newName;
    std::string prefix;
    std::string suffix;
    PositionChoice numberPosition = PositionChoice::none;
    std::int64_t numberStart = 0;
    std::int64_t numberDigits = 0;
    PositionChoice datePosition = PositionChoice::none;
    std::string newExtension;
    std::string find;
    std::string replaceWith;
    CasingChoice casing = CasingChoice::unchanged;

    static nlohmann::ordered_json schema();
    static Rename decode(const nlohmann::json &answer);
};

struct Masks {
    bool namesKindsToTake = false;
    std::string include;
    std::string exclude;

    static nlohmann::ordered_json schema();
    static Masks decode(const nlohmann::json &answer);
};

struct Explanation {
    std::string text;

    static nlohmann::ordered_json schema();
    static Explanation decode(const nlohmann::json &answer);
};

} // namespace corvane::AssistantAnswer

namespace corvane {

template <> struct EnumNames<AssistantAnswer::ProtocolChoice> {
    static constexpr std::string_view typeName = "ProtocolChoice";
    static constexpr std::array<std::string_view, 6> names{"notStated",    "sftp",         "ftp",
                                                           "ftpsExplicit", "ftpsImplicit", "scp"};
};
template <> struct EnumNames<AssistantAnswer::SizeUnitChoice> {
    static constexpr std::string_view typeName = "SizeUnitChoice";
    static constexpr std::array<std::string_view, 4> names{"bytes", "kilobytes", "megabytes", "gigabytes"};
};
template <> struct EnumNames<AssistantAnswer::PositionChoice> {
    static constexpr std::string_view typeName = "PositionChoice";
    static constexpr std::array<std::string_view, 3> names{"none", "start", "end"};
};
template <> struct EnumNames<AssistantAnswer::CasingChoice> {
    static constexpr std::string_view typeName = "CasingChoice";
    static constexpr std::array<std::string_view, 4> names{"unchanged", "lower", "upper", "capitalised"};
};
template <> struct EnumNames<AssistantAnswer::OldNameChoice> {
    static constexpr std::string_view typeName = "OldNameChoice";
    static constexpr std::array<std::string_view, 2> names{"keep", "replace"};
};

} // namespace corvane
