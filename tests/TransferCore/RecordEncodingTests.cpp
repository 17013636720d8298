/*
 * Pins the JSON form of the transfer records and the input their decoders refuse. Two tables drive
 * it: a round-trip row pairs a record's encoder and decoder with the expected text, and a refusal
 * row pairs a decoder with one bad value. Where a refusal starts from a valid record, it changes a
 * single key, and a separate test decodes those valid records so that the failure can be put down
 * to the change. The sample records use fixed identifiers and dates because the expected texts
 * spell them out.
 */
#include "TransferCore/Capabilities.h"
#include "TransferCore/CredentialRef.h"
#include "TransferCore/JsonFields.h"
#include "TransferCore/TransferItem.h"
#include "TransferCore/TransferJob.h"
#include "TransferCore/TrustRecord.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvane {
namespace {

// 2023-11-14 22:13:20.25 UTC: 1700000000.25 seconds since 1970, 721692800.25 since 2001.
const Date acceptedAt = dateFromWholeSecondsSince1970(1'700'000'000) + std::chrono::milliseconds(250);

// The parse result is dereferenced unchecked, so the text must be a valid identifier. Constants of
// one file are initialised from top to bottom, so both identifiers and acceptedAt must stay above
// validJob and validItem, whose initialisers read them through the sample functions.
const Uuid jobID = *Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const Uuid itemID = *Uuid::parse("0E984725-C51C-4BF4-9960-E1C80E27ABA0");

// The source is on a server and the destination is this machine, which the expected JSON shows as
// direction "download", isRemote true and sourceIsLocal false, though no such values are passed
// in. No port is given either: Endpoint::make takes it from the protocol, hence 990 for
// ftpsImplicit.
TransferJob sampleJob()
{
    // The source roots are out of alphabetical order on purpose of the check: an encoder that
    // sorted them would fail, since JSON arrays compare by position.
    return TransferJob{
        jobID,
        Place::onServer(Endpoint::make("files.example.org", std::nullopt, TransferProtocol::ftpsImplicit),
                        std::nullopt),
        Place::thisMachine(),
        {"/srv/b", "/srv/a"},
        "/home/me/in",
        TransferOperation::move,
        ConflictPolicy::replaceIfNewer,
        TransferState::waitingForNetwork,
        acceptedAt};
}

// Leaves partialPath, snapshot and totalBytes unset. The row without optionals uses it as it is,
// and itemWithEverything fills in those three.
TransferItem sampleItem()
{
    TransferItem item;
    item.id = itemID;
    item.jobID = jobID;
    item.sourcePath = "/srv/a/report.pdf";
    item.targetPath = "/home/me/in/report.pdf";
    item.state = TransferState::paused;
    item.verifiedOffset = 4096;
    item.verificationLevel = VerificationLevel::sizeChecked;
    return item;
}

// A record, the JSON it must encode to (compared as JSON, so key order does not matter, key sets do), and the
// date form used.
struct RoundTripCase {
    // Becomes part of the test's name, so it must be unique within the table and hold only
    // letters, digits or underscores.
    std::string name;
    // The function type hides which record is encoded, so rows for different records fit in one
    // table.
    std::function<Json(DateForm)> encode;
    // The comparison happens inside because the record's type is known only there. A mismatch
    // gives false; a decoding error escapes as an exception and fails the test as well.
    std::function<bool(const Json &, DateForm)> decodesToOriginal;
    std::string expectedJson;
    DateForm form = defaultJsonDateForm;
};

// Both lambdas keep their own copy of the value, so a row depends on nothing outside itself when
// the test runs later. T is deduced from the value and used again as the type to decode to.
template <typename T>
RoundTripCase roundTrip(std::string name, T value, std::string expectedJson,
                        DateForm form = defaultJsonDateForm)
{
    return RoundTripCase{
        std::move(name), [value](DateForm f) { return encodeValue(value, f); },
        [value](const Json &json, DateForm f) { return decodeValue<T>(json, "record", f) == value; },
        std::move(expectedJson), form};
}

class RecordRoundTripTest : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RecordRoundTripTest, EncodesToExactlyItsKeysAndDecodesBack)
{
    const auto &row = GetParam();
    const Json encoded = row.encode(row.form);
    // An optional written as null would fail here just like a missing key, because absent fields
    // must leave no key behind.
    EXPECT_EQ(encoded, Json::parse(row.expectedJson)) << encoded.dump();
    // Decoding starts from the dumped text, not from the value in memory, so numbers must survive
    // being written and read. The quarter second in acceptedAt has an exact binary form, which
    // lets the dates be compared for equality.
    EXPECT_TRUE(row.decodesToOriginal(Json::parse(encoded.dump()), row.form));
}

// The one row in the 1970 form. It shows that the form reaches a date nested in the snapshot:
// acceptedAt appears as 1700000000.25 here and as 721692800.25 in the rows with the default form.
// With the three optionals set, the item has ten keys.
RoundTripCase itemWithEverything()
{
    TransferItem item = sampleItem();
    item.partialPath = "/home/me/in/report.pdf.corvane-part-0E984725-C51C-4BF4-9960-E1C80E27ABA0";
    item.snapshot = SourceSnapshot{1234, acceptedAt, "ab12"};
    item.totalBytes = 1234;
    return roundTrip(
        "itemWithEverythingIn1970Form", item,
        R"({"id":"0E984725-C51C-4BF4-9960-E1C80E27ABA0","jobID":"6F9619FF-8B86-D011-B42D-00C04FC964FF",
                         "sourcePath":"/srv/a/report.pdf","targetPath":"/home/me/in/report.pdf",
                         "partialPath":"/home/me/in/report.pdf.corvane-part-0E984725-C51C-4BF4-9960-E1C80E27ABA0",
                         "snapshot":{"size":1234,"modifiedAt":1700000000.25,"checksum":"ab12"},
                         "state":"paused","verifiedOffset":4096,"verificationLevel":"sizeChecked","totalBytes":1234})",
        DateForm::secondsSince1970);
}

// Hosts keep their capitals, and an empty snapshot becomes an empty object. Capabilities are
// stored as one flat array in which each name is followed by its support, so two entries give four
// strings; Capability::remove is stored as "delete".
INSTANTIATE_TEST_SUITE_P(
    Records, RecordRoundTripTest,
    testing::Values(
        roundTrip("endpoint", Endpoint{"Host.example", 2222, TransferProtocol::scp},
                  R"({"host":"Host.example","port":2222,"transferProtocol":"scp"})"),
        roundTrip("credentialRef", CredentialRef{"profile-7"}, R"({"rawValue":"profile-7"})"),
        roundTrip("trustRecord",
                  TrustRecord{Endpoint{"h", 22, TransferProtocol::sftp}, "ssh-ed25519", "SHA256:abc",
                              acceptedAt},
                  R"({"endpoint":{"host":"h","port":22,"transferProtocol":"sftp"},"keyType":"ssh-ed25519",
                      "fingerprint":"SHA256:abc","acceptedAt":721692800.25})"),
        roundTrip("snapshotWithSizeOnly", SourceSnapshot{42, std::nullopt, std::nullopt}, R"({"size":42})"),
        roundTrip("snapshotWithNothing", SourceSnapshot{}, R"({})"),
        roundTrip("snapshotDateSince2001", SourceSnapshot{std::nullopt, acceptedAt, std::nullopt},
                  R"({"modifiedAt":721692800.25})"),
        roundTrip("job", sampleJob(),
                  R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","direction":"download",
                      "endpoint":{"host":"files.example.org","port":990,"transferProtocol":"ftpsImplicit"},
                      "isRemote":true,"sourceIsLocal":false,"sourceRoots":["/srv/b","/srv/a"],
                      "destinationRoot":"/home/me/in","operation":"move","conflictPolicy":"replaceIfNewer",
                      "state":"waitingForNetwork","createdAt":721692800.25})"),
        // Without partial path, snapshot or total size: exactly seven keys.
        roundTrip(
            "itemWithoutOptionals", sampleItem(),
            R"({"id":"0E984725-C51C-4BF4-9960-E1C80E27ABA0","jobID":"6F9619FF-8B86-D011-B42D-00C04FC964FF",
                      "sourcePath":"/srv/a/report.pdf","targetPath":"/home/me/in/report.pdf","state":"paused",
                      "verifiedOffset":4096,"verificationLevel":"sizeChecked"})"),
        itemWithEverything(),
        roundTrip("capabilities",
                  Capabilities{{{Capability::remove, Support::supported},
                                {Capability::safeReplace, Support::unknown}}},
                  R"({"values":["delete","supported","safeReplace","unknown"]})")),
    [](const auto &info) { return info.param.name; });

// A JSON value that one record's decoding must refuse.
struct RefusalCase {
    std::string name;
    std::function<void(const Json &)> decode;
    Json json;
};

// Throws away the decoded record, since a refusal row only asks whether decoding throws. That also
// gives decoders of different records the same type.
template <typename T> std::function<void(const Json &)> decoderOf()
{
    return [](const Json &json) { (void)decodeValue<T>(json, "record"); };
}

// Takes the object by value, so the shared valid records stay unchanged. An existing key is
// overwritten and a new one is added.
Json with(Json object, const std::string &key, Json value)
{
    object[key] = std::move(value);
    return object;
}

Json without(Json object, const std::string &key)
{
    object.erase(key);
    return object;
}

const Json validEndpoint = Json::parse(R"({"host":"a","port":22,"transferProtocol":"sftp"})");
// The date is the integer 0, so a date without a fraction must decode too.
const Json validTrustRecord =
    Json{{"endpoint", validEndpoint}, {"keyType", "k"}, {"fingerprint", "f"}, {"acceptedAt", 0}};
// Made by the encoder itself, so the refusals for jobs and items start from whatever keys it
// currently writes.
const Json validJob = encodeValue(sampleJob());
const Json validItem = encodeValue(sampleItem());

class RecordRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(RecordRefusalTest, FailsWithADecodingError)
{
    // The exception must be a DecodingError. An error of another type, such as one thrown by the
    // JSON library itself, fails the test.
    EXPECT_THROW(GetParam().decode(GetParam().json), DecodingError);
}

// Values are refused, not converted: the text "22" is no port, 22.5 is not rounded to 22, and 1 is
// not read as true. Names must match in case, so "SFTP" and "Move" fail. The number 1e300 is legal
// JSON but lies outside the range of dates, and a capability without its support leaves the array
// one string short.
INSTANTIATE_TEST_SUITE_P(
    Records, RecordRefusalTest,
    testing::Values(
        RefusalCase{"endpointProtocolFtps", decoderOf<Endpoint>(),
                    with(validEndpoint, "transferProtocol", "ftps")},
        RefusalCase{"endpointProtocolInOtherCase", decoderOf<Endpoint>(),
                    with(validEndpoint, "transferProtocol", "SFTP")},
        RefusalCase{"endpointWithoutPort", decoderOf<Endpoint>(), without(validEndpoint, "port")},
        RefusalCase{"endpointPortAsText", decoderOf<Endpoint>(), with(validEndpoint, "port", "22")},
        RefusalCase{"endpointPortWithFraction", decoderOf<Endpoint>(), with(validEndpoint, "port", 22.5)},
        RefusalCase{"endpointHostNull", decoderOf<Endpoint>(), with(validEndpoint, "host", nullptr)},
        RefusalCase{"credentialRefAsBareText", decoderOf<CredentialRef>(), Json("profile-7")},
        RefusalCase{"trustRecordWithoutAcceptedAt", decoderOf<TrustRecord>(),
                    without(validTrustRecord, "acceptedAt")},
        RefusalCase{"trustRecordDateAsText", decoderOf<TrustRecord>(),
                    with(validTrustRecord, "acceptedAt", "2023-11-14")},
        RefusalCase{"trustRecordDateOutOfRange", decoderOf<TrustRecord>(),
                    with(validTrustRecord, "acceptedAt", 1e300)},
        RefusalCase{"trustRecordNestedEndpointBad", decoderOf<TrustRecord>(),
                    with(validTrustRecord, "endpoint", without(validEndpoint, "host"))},
        RefusalCase{"jobConflictPolicyOverwrite", decoderOf<TransferJob>(),
                    with(validJob, "conflictPolicy", "overwrite")},
        RefusalCase{"jobWithoutCreatedAt", decoderOf<TransferJob>(), without(validJob, "createdAt")},
        RefusalCase{"jobOperationCapitalised", decoderOf<TransferJob>(), with(validJob, "operation", "Move")},
        RefusalCase{"jobDirectionSideways", decoderOf<TransferJob>(),
                    with(validJob, "direction", "sideways")},
        RefusalCase{"jobIsRemoteAsNumber", decoderOf<TransferJob>(), with(validJob, "isRemote", 1)},
        RefusalCase{"jobSourceRootsAsText", decoderOf<TransferJob>(), with(validJob, "sourceRoots", "/a")},
        RefusalCase{"itemStateUnknown", decoderOf<TransferItem>(), with(validItem, "state", "running")},
        RefusalCase{"itemWithoutVerifiedOffset", decoderOf<TransferItem>(),
                    without(validItem, "verifiedOffset")},
        RefusalCase{"itemWithoutJobID", decoderOf<TransferItem>(), without(validItem, "jobID")},
        RefusalCase{"itemSnapshotSizeAsText", decoderOf<TransferItem>(),
                    with(validItem, "snapshot", Json{{"size", "12"}})},
        RefusalCase{"itemIdNotAnIdentifier", decoderOf<TransferItem>(), with(validItem, "id", "item-1")},
        RefusalCase{"capabilitiesWithoutSupport", decoderOf<Capabilities>(),
                    Json::parse(R"({"values":["read"]})")},
        RefusalCase{"capabilitiesUnknownCapability", decoderOf<Capabilities>(),
                    Json::parse(R"({"values":["teleport","supported"]})")},
        RefusalCase{"snapshotNotAnObject", decoderOf<SourceSnapshot>(), Json::array({1, 2})}),
    [](const auto &info) { return info.param.name; });

// Without this, a refusal row could pass merely because its starting record was already broken.
TEST(RecordDecodingTest, TheRefusalsStartFromValidRecords)
{
    EXPECT_NO_THROW(decoderOf<Endpoint>()(validEndpoint));
    EXPECT_NO_THROW(decoderOf<TrustRecord>()(validTrustRecord));
    EXPECT_NO_THROW(decoderOf<TransferJob>()(validJob));
    EXPECT_NO_THROW(decoderOf<TransferItem>()(validItem));
}

// The offset is changed from 4096 to 7 to show that the other keys are still read. The partial
// path is null and the snapshot key is missing, and both must come out as nullopt.
TEST(RecordDecodingTest, IgnoresUnknownKeysAndReadsNullOptionalsAsAbsent)
{
    const auto item = decodeValue<TransferItem>(
        with(with(with(validItem, "verifiedOffset", 7), "partialPath", nullptr), "colour", "red"), "item");
    EXPECT_EQ(item.verifiedOffset, 7);
    EXPECT_EQ(item.partialPath, std::nullopt);
    EXPECT_EQ(item.snapshot, std::nullopt);
}

TEST(RecordDecodingTest, ErrorNamesTheUnknownText)
{
    // EXPECT_THROW would check only the type, so the error is caught by hand to compare its text.
    // FAIL is reached only if the decoding returns.
    try {
        (void)Json("ftps").get<TransferProtocol>();
        FAIL() << "an unknown protocol decoded";
    } catch (const DecodingError &error) {
        EXPECT_STREQ(error.what(), "unknown TransferProtocol \"ftps\"");
    }
}

} // namespace
} // namespace corvane
