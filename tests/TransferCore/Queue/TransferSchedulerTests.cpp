/*
 * Drives the scheduler through admissions, moves to finishing and releases, and compares each
 * answer with an expected admission or refusal. An identifier holds a slot from admit or
 * admitAlong until release; the slot may also hold a target path, and in the transfer lane it
 * takes a place at its endpoint and in the total until it moves to finishing. Several tests fill
 * more than one limit at once to pin which refusal wins. The last tests cover clamping of limits
 * and the JSON forms of limits and lanes.
 */
#include "TransferCore/Queue/TransferScheduler.h"

#include "TransferCore/DecodingError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace corvane {

// GoogleTest finds this printer by argument-dependent lookup, so it must stay in Admission's own
// namespace and outside the unnamed one below. Failed comparisons then show the kind of refusal in
// words.
inline void PrintTo(const Admission &admission, std::ostream *out)
{
    // Returning here keeps an admitted answer away from the reads of refusal below.
    if (admission.isAdmitted()) {
        *out << "admitted";
        return;
    }
    // Indexed by the numeric value of the kind, so the order must follow the enumerators, and a
    // new kind needs its name added at the matching position.
    static constexpr const char *kinds[] = {"targetBusy", "globalLimitReached", "endpointLimitReached",
                                            "alreadyRunning"};
    *out << "refused(" << kinds[static_cast<int>(admission.refusal->kind)];
    // The holder is printed for a busy target only, the one refusal these tests build with an
    // identifier.
    if (admission.refusal->kind == AdmissionRefusal::Kind::targetBusy)
        *out << " " << admission.refusal->holder.toString();
    *out << ")";
}

namespace {

// alpha and beta differ in host alone, so a test that moves from one to the other changes nothing
// but the endpoint.
const Location alpha = Location::onServer({"alpha.example", 22, TransferProtocol::sftp});
const Location beta = Location::onServer({"beta.example", 22, TransferProtocol::sftp});
const Location gamma = Location::onServer({"gamma.example", 21, TransferProtocol::ftp});
const Location delta = Location::onServer({"delta.example", 22, TransferProtocol::scp});

// Expected answers that carry no identifier can be shared. A busy target names its holder, so
// those expectations are built in place.
const Admission admitted = Admission::admitted();
const Admission endpointFull = Admission::refused(AdmissionRefusal::endpointLimitReached());
const Admission globalFull = Admission::refused(AdmissionRefusal::globalLimitReached());
const Admission alreadyRunning = Admission::refused(AdmissionRefusal::alreadyRunning());

TEST(TransferSchedulerTest, AdmissionSequenceUnderTheApplicationsLimits)
{
    // The limits stand in the order total transfers, transfers per endpoint, listings per
    // endpoint: here 4, 2 and 2.
    TransferScheduler scheduler(SchedulerLimits{4, 2, 2});
    std::vector<Uuid> ids(10);
    for (Uuid &id : ids)
        id = Uuid::random();

    // Two transfers to one endpoint, then its place is full.
    EXPECT_EQ(scheduler.admit(ids[0], alpha, Lane::transfer, "/a/1"), admitted);
    EXPECT_EQ(scheduler.admit(ids[1], alpha, Lane::transfer, "/a/2"), admitted);
    // alpha holds 2 of 2 while the total is only 2 of 4, so the endpoint is what refuses.
    EXPECT_EQ(scheduler.admit(ids[2], alpha, Lane::transfer, "/a/3"), endpointFull);
    // Other endpoints go on until four transfers are held in all.
    EXPECT_EQ(scheduler.admit(ids[3], beta, Lane::transfer, "/b/1"), admitted);
    EXPECT_EQ(scheduler.admit(ids[4], gamma, Lane::transfer, std::nullopt), admitted);
    // delta holds nothing itself, but alpha's 2, beta's 1 and gamma's 1 make up the 4 allowed in
    // all.
    EXPECT_EQ(scheduler.admit(ids[5], delta, Lane::transfer, "/d/1"), globalFull);
    // The endpoint's own place outranks the total.
    EXPECT_EQ(scheduler.admit(ids[6], alpha, Lane::transfer, "/a/4"), endpointFull);
    // Listings do not count against the total: two per endpoint, then the endpoint's listing place is full.
    EXPECT_EQ(scheduler.admit(ids[7], alpha, Lane::listing, std::nullopt), admitted);
    EXPECT_EQ(scheduler.admit(ids[8], alpha, Lane::listing, std::nullopt), admitted);
    EXPECT_EQ(scheduler.admit(ids[9], alpha, Lane::listing, std::nullopt), endpointFull);

    // Four transfers and two listings: the running count spans both lanes, and the four refused
    // requests left nothing behind.
    EXPECT_EQ(scheduler.runningCount(), 6);
    EXPECT_EQ(scheduler.count(alpha, Lane::transfer), 2);
    EXPECT_EQ(scheduler.count(alpha, Lane::listing), 2);
    EXPECT_EQ(scheduler.count(beta, Lane::listing), 0);

    // A released place is free for the next request, which may be the one refused before.
    scheduler.release(ids[0]);
    EXPECT_EQ(scheduler.runningCount(), 5);
    EXPECT_EQ(scheduler.admit(ids[5], delta, Lane::transfer, "/d/1"), admitted);
    // alpha now holds 1 of 2, so its own place would do, but delta has just taken the fourth place
    // of the total. The same request was refused for its endpoint earlier.
    EXPECT_EQ(scheduler.admit(ids[2], alpha, Lane::transfer, "/a/3"), globalFull);
}

// Limits of 8 leave room everywhere, so the refusals can come only from the identifier or the
// target.
TEST(TransferSchedulerTest, HeldIdentifierOutranksEveryOtherTest)
{
    TransferScheduler scheduler(SchedulerLimits{8, 8, 8});
    const Uuid id = Uuid::random();
    ASSERT_EQ(scheduler.admit(id, alpha, Lane::transfer, "/x"), admitted);
    // The target is busy as well, held by this very identifier, yet the answer is alreadyRunning:
    // the identifier is judged before the target.
    EXPECT_EQ(scheduler.admit(id, alpha, Lane::transfer, "/x"), alreadyRunning);
    // Another endpoint, another lane and no target do not help; an identifier holds one slot at a
    // time.
    EXPECT_EQ(scheduler.admit(id, beta, Lane::listing, std::nullopt), alreadyRunning);
    EXPECT_EQ(scheduler.runningCount(), 1);
}

// Targets are held across the whole scheduler: the holder lists on alpha, the request transfers to
// beta, and the shared path alone makes them collide.
TEST(TransferSchedulerTest, BusyTargetNamesItsHolderWhateverTheEndpointOrLane)
{
    TransferScheduler scheduler(SchedulerLimits{1, 1, 1});
    const Uuid holder = Uuid::random();
    ASSERT_EQ(scheduler.admit(holder, alpha, Lane::listing, "/srv/file"), admitted);
    // Busy outranks both limits, which are full for beta's transfer lane only after this one.
    EXPECT_EQ(scheduler.admit(Uuid::random(), beta, Lane::transfer, "/srv/file"),
              Admission::refused(AdmissionRefusal::targetBusy(holder)));
    // Released, the target is free for the next.
    scheduler.release(holder);
    const Uuid next = Uuid::random();
    EXPECT_EQ(scheduler.admit(next, beta, Lane::transfer, "/srv/file"), admitted);
    // Running along inside another slot gives no way round a held target; next has it now.
    EXPECT_FALSE(scheduler.admitAlong(Uuid::random(), alpha, "/srv/file"));
}

// One slot holds the path in held, then a second identifier asks for the path in asked, or for
// none. busy tells whether the two must collide.
struct TargetCase {
    const char *name;
    std::string held;
    std::optional<std::string> asked;
    bool busy;
};

class SchedulerTargetTest : public testing::TestWithParam<TargetCase> {};

// The second request goes to another endpoint under the default limits, so the paths alone decide
// between the two answers.
TEST_P(SchedulerTargetTest, TargetsCompareAsComposedTextOnly)
{
    TransferScheduler scheduler;
    const Uuid holder = Uuid::random();
    ASSERT_EQ(scheduler.admit(holder, alpha, Lane::transfer, GetParam().held), admitted);
    const Admission answer = scheduler.admit(Uuid::random(), beta, Lane::transfer, GetParam().asked);
    EXPECT_EQ(answer, GetParam().busy ? Admission::refused(AdmissionRefusal::targetBusy(holder)) : admitted);
}

// The accented pair spells the same letter in two ways, as one code point and as a plain e
// followed by a combining accent; composing both gives equal text, so the target is busy. Nothing
// else is evened out: a trailing slash or a capital letter makes another target.
INSTANTIATE_TEST_SUITE_P(Paths, SchedulerTargetTest,
                         testing::Values(TargetCase{"samePath", "/srv/a.txt", "/srv/a.txt", true},
                                         TargetCase{"trailingSlash", "/srv/dir", "/srv/dir/", false},
                                         TargetCase{"letterCase", "/srv/a.txt", "/srv/A.txt", false},
                                         TargetCase{"decomposedAccent", "/srv/caf\xC3\xA9",
                                                    "/srv/cafe\xCC\x81", true},
                                         TargetCase{"noTargetAsked", "/srv/a.txt", std::nullopt, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// A slot held without a target takes its place in the lane but stays out of the comparison of
// targets.
TEST(TransferSchedulerTest, SlotsWithoutTargetNeverMakeATargetBusy)
{
    TransferScheduler scheduler;
    ASSERT_EQ(scheduler.admit(Uuid::random(), alpha, Lane::listing, std::nullopt), admitted);
    EXPECT_EQ(scheduler.admit(Uuid::random(), beta, Lane::transfer, ""), admitted);
}

TEST(TransferSchedulerTest, EndpointsDifferByHostTextPortOrProtocol)
{
    // With one place per endpoint, a second admission shows whether two endpoints are counted as
    // one. The total of 8 stays clear of the four transfers admitted here.
    TransferScheduler scheduler(SchedulerLimits{8, 1, 1});
    ASSERT_EQ(scheduler.admit(Uuid::random(), alpha, Lane::transfer, std::nullopt), admitted);
    EXPECT_EQ(scheduler.admit(Uuid::random(), alpha, Lane::transfer, std::nullopt), endpointFull);
    // Each variant changes a single field of alpha: the host's first letter, the port, or the
    // protocol. Being admitted while alpha is full proves that it has a place of its own.
    for (const Endpoint &other : {Endpoint{"Alpha.example", 22, TransferProtocol::sftp},
                                  Endpoint{"alpha.example", 2222, TransferProtocol::sftp},
                                  Endpoint{"alpha.example", 22, TransferProtocol::scp}})
        EXPECT_EQ(scheduler.admit(Uuid::random(), Location::onServer(other), Lane::transfer, std::nullopt),
                  admitted)
            << other.host;
}

// Both locations have a single transfer place, so the second admission would be refused if the
// host name localhost were taken for this machine.
TEST(TransferSchedulerTest, ThisMachineIsNoServerEvenOneCalledLocalhost)
{
    TransferScheduler scheduler(SchedulerLimits{8, 1, 1});
    const Location localServer = Location::onServer({"localhost", 22, TransferProtocol::sftp});
    ASSERT_EQ(
        scheduler.admit(Uuid::random(), Location::thisMachine("/home/me/a"), Lane::transfer, std::nullopt),
        admitted);
    EXPECT_EQ(scheduler.admit(Uuid::random(), localServer, Lane::transfer, std::nullopt), admitted);
    // Paths do not make sides: this machine is full whatever the path.
    EXPECT_EQ(
        scheduler.admit(Uuid::random(), Location::thisMachine("/elsewhere"), Lane::transfer, std::nullopt),
        endpointFull);
    // The slot was admitted with a path and is counted here without one, as the path is no part of
    // the side.
    EXPECT_EQ(scheduler.count(Location::thisMachine(), Lane::transfer), 1);
    EXPECT_EQ(scheduler.count(localServer, Lane::transfer), 1);
}

// Lowering the limits evicts nothing. Three slots stay held under a total of 1, and new requests
// wait until the count has dropped below it.
TEST(TransferSchedulerTest, LoweredLimitsKeepHeldSlotsAndRefuseUntilEnoughAreReleased)
{
    TransferScheduler scheduler(SchedulerLimits{4, 4, 2});
    std::vector<Uuid> held;
    for (int index = 0; index < 3; ++index) {
        held.push_back(Uuid::random());
        ASSERT_EQ(scheduler.admit(held.back(), alpha, Lane::transfer, std::nullopt), admitted);
    }
    scheduler.setLimits(SchedulerLimits{1, 2, 2});
    EXPECT_EQ(scheduler.limits(), (SchedulerLimits{1, 2, 2}));
    EXPECT_EQ(scheduler.runningCount(), 3);
    // beta has no transfers of its own, so only the total can refuse it.
    EXPECT_EQ(scheduler.admit(Uuid::random(), beta, Lane::transfer, std::nullopt), globalFull);
    scheduler.release(held[0]);
    scheduler.release(held[1]);
    // One slot is still held, and 1 of 1 is full; the place opens only with the third release.
    EXPECT_EQ(scheduler.admit(Uuid::random(), beta, Lane::transfer, std::nullopt), globalFull);
    scheduler.release(held[2]);
    EXPECT_EQ(scheduler.admit(Uuid::random(), beta, Lane::transfer, std::nullopt), admitted);
}

TEST(TransferSchedulerTest, AFinishingTransferFreesItsPlaceButKeepsItsTargetUntilReleased)
{
    // One transfer in all and one per endpoint: next can get in only if the move to finishing
    // frees both places.
    TransferScheduler scheduler(SchedulerLimits{1, 1, 2});
    const Uuid finishing = Uuid::random();
    const Uuid next = Uuid::random();
    ASSERT_EQ(scheduler.admit(finishing, alpha, Lane::transfer, "/a/1"), admitted);
    EXPECT_EQ(scheduler.admit(next, alpha, Lane::transfer, "/a/2"), endpointFull);

    EXPECT_TRUE(scheduler.moveToFinishing(finishing));
    EXPECT_FALSE(scheduler.moveToFinishing(finishing)) << "already finishing";
    // The lane's count drops to 0 while the running count stays at 1, because the slot itself is
    // held until release.
    EXPECT_EQ(scheduler.count(alpha, Lane::transfer), 0);
    EXPECT_EQ(scheduler.runningCount(), 1);
    EXPECT_EQ(scheduler.admit(finishing, alpha, Lane::transfer, "/a/1"), alreadyRunning);
    // The finishing transfer still owns its path, so another transfer cannot start on the same
    // target before the release.
    EXPECT_EQ(scheduler.admit(Uuid::random(), beta, Lane::transfer, "/a/1"),
              Admission::refused(AdmissionRefusal::targetBusy(finishing)));
    EXPECT_EQ(scheduler.admit(next, alpha, Lane::transfer, "/a/2"), admitted);
    scheduler.release(finishing);
    // Only next is left. Its place stays counted, so releasing a finishing slot must not give back
    // a place a second time.
    EXPECT_EQ(scheduler.runningCount(), 1);
    EXPECT_EQ(scheduler.count(alpha, Lane::transfer), 1);

    // A listing never finishes this way, nor does an identifier that holds nothing.
    const Uuid listing = Uuid::random();
    ASSERT_EQ(scheduler.admit(listing, alpha, Lane::listing, std::nullopt), admitted);
    EXPECT_FALSE(scheduler.moveToFinishing(listing));
    EXPECT_FALSE(scheduler.moveToFinishing(Uuid::random()));
}

// Finishing has a limit of its own. Without one, transfers that free their places early could pile
// up without bound.
TEST(TransferSchedulerTest, OnlySoManyTransfersFinishAtOnceTheRestKeepTheirPlaces)
{
    TransferScheduler scheduler(SchedulerLimits{8, 8, 2});
    // Each transfer moves on before the next is admitted, so at most one ordinary place is taken
    // at a time and the limits of 8 cannot stop the loop.
    for (std::int64_t index = 0; index < TransferScheduler::finishingLimit; ++index) {
        const Uuid id = Uuid::random();
        ASSERT_EQ(scheduler.admit(id, alpha, Lane::transfer, std::nullopt), admitted);
        ASSERT_TRUE(scheduler.moveToFinishing(id));
    }
    const Uuid last = Uuid::random();
    ASSERT_EQ(scheduler.admit(last, alpha, Lane::transfer, std::nullopt), admitted);
    // A refused move changes nothing: the transfer keeps running in its ordinary place, as the
    // count of 1 shows.
    EXPECT_FALSE(scheduler.moveToFinishing(last));
    EXPECT_EQ(scheduler.count(alpha, Lane::transfer), 1);
}

TEST(TransferSchedulerTest, ReleasingAnUnknownIdentifierChangesNothing)
{
    TransferScheduler scheduler;
    const Uuid id = Uuid::random();
    ASSERT_EQ(scheduler.admit(id, alpha, Lane::transfer, "/t"), admitted);
    // The running count stays at 1, so a release that matches no slot does not take one away from
    // another holder.
    scheduler.release(Uuid::random());
    EXPECT_EQ(scheduler.runningCount(), 1);
    scheduler.release(id);
    EXPECT_EQ(scheduler.runningCount(), 0);
    // The same identifier and target are admitted again, which shows that release gave back both.
    EXPECT_EQ(scheduler.admit(id, alpha, Lane::transfer, "/t"), admitted);
}

// A limit of zero or less counts as full with nothing held, and does not mean unlimited. The
// limits are used as given, without being clamped first.
TEST(TransferSchedulerTest, LimitsOfZeroOrBelowRefuseWhatTheyGovern)
{
    TransferScheduler perEndpoint(SchedulerLimits{4, 0, -1});
    EXPECT_EQ(perEndpoint.admit(Uuid::random(), alpha, Lane::transfer, std::nullopt), endpointFull);
    EXPECT_EQ(perEndpoint.admit(Uuid::random(), alpha, Lane::listing, std::nullopt), endpointFull);
    TransferScheduler total(SchedulerLimits{0, 2, 2});
    EXPECT_EQ(total.admit(Uuid::random(), alpha, Lane::transfer, std::nullopt), globalFull);
    // The total of 0 governs transfers alone, so a listing still gets in.
    EXPECT_EQ(total.admit(Uuid::random(), alpha, Lane::listing, std::nullopt), admitted);
}

// Values below 1 become 1 and values above 8 become 8: {0, 9, 5} gives {1, 8, 5}.
TEST(SchedulerLimitsTest, ClampedBringsEachValueIntoOneToEight)
{
    EXPECT_EQ((SchedulerLimits{0, 9, 5}).clamped(), (SchedulerLimits{1, 8, 5}));
    EXPECT_EQ((SchedulerLimits{-3, 1, 8}).clamped(), (SchedulerLimits{1, 1, 8}));
    // The constructor does not clamp. A caller that wants the range kept calls clamped() itself.
    EXPECT_EQ(TransferScheduler(SchedulerLimits{0, 9, 5}).limits(), (SchedulerLimits{0, 9, 5}));
}

// Files running inside another's slot hold their targets busy both ways, count against no limit, never
// move to finishing, and give their targets back on release.
TEST(TransferSchedulerTest, AdmittedAlongHoldsTheTargetButNoPlace)
{
    TransferScheduler scheduler(SchedulerLimits{1, 1, 1});
    const Uuid first = Uuid::random();
    const Uuid along = Uuid::random();
    const Uuid other = Uuid::random();
    ASSERT_EQ(scheduler.admit(first, alpha, Lane::transfer, "/a/1"), admitted);
    // The first transfer already fills the total and alpha's only place, so this succeeds just
    // because files along take neither.
    EXPECT_TRUE(scheduler.admitAlong(along, alpha, "/a/2"));
    EXPECT_FALSE(scheduler.admitAlong(along, alpha, "/a/3")) << "it holds a slot already";
    EXPECT_FALSE(scheduler.admitAlong(other, alpha, "/a/1")) << "a slot's target is busy";
    EXPECT_FALSE(scheduler.admitAlong(other, beta, "/a/2")) << "so is one admitted along";
    // The first transfer also fills the total of 1, yet the answer names the holder: a busy target
    // comes before the limits.
    EXPECT_EQ(scheduler.admit(other, beta, Lane::transfer, "/a/2"),
              Admission::refused(AdmissionRefusal::targetBusy(along)));
    // One place is counted in the lane, but two identifiers are held, so the running count
    // includes the file along.
    EXPECT_EQ(scheduler.count(alpha, Lane::transfer), 1);
    EXPECT_EQ(scheduler.runningCount(), 2);
    EXPECT_FALSE(scheduler.moveToFinishing(along));

    // The one slot's place is freed by its own move to finishing, the file along notwithstanding.
    EXPECT_TRUE(scheduler.moveToFinishing(first));
    // The earlier refusals left nothing held under this identifier, or the answer would be
    // alreadyRunning.
    EXPECT_EQ(scheduler.admit(other, beta, Lane::transfer, "/b/1"), admitted);
    scheduler.release(along);
    // The path is free after the release, and this file too gets in while the total is full, now
    // with the transfer to beta.
    EXPECT_TRUE(scheduler.admitAlong(Uuid::random(), beta, "/a/2"));
}

TEST(SchedulerLimitsTest, KeyedCoding)
{
    const nlohmann::json json = SchedulerLimits{4, 2, 2};
    // nlohmann::json keeps object keys sorted by default, so the text is alphabetical and does not
    // follow the order of the fields.
    EXPECT_EQ(json.dump(), R"({"globalTransfers":4,"listingsPerEndpoint":2,"transfersPerEndpoint":2})");
    EXPECT_EQ(json.get<SchedulerLimits>(), (SchedulerLimits{4, 2, 2}));
    // A missing key is an error, not a default value; listingsPerEndpoint is absent here.
    EXPECT_THROW(
        nlohmann::json::parse(R"({"globalTransfers":4,"transfersPerEndpoint":2})").get<SchedulerLimits>(),
        DecodingError);
    // A fraction is refused instead of being cut down to 4.
    EXPECT_THROW(
        nlohmann::json::parse(R"({"globalTransfers":4.5,"transfersPerEndpoint":2,"listingsPerEndpoint":2})")
            .get<SchedulerLimits>(),
        DecodingError);
}

struct LaneText {
    const char *name;
    const char *json;
    std::optional<Lane> lane; // none: decoding fails with the key-count message
};

class LaneCodingTest : public testing::TestWithParam<LaneText> {};

TEST_P(LaneCodingTest, DecodesExactlyOneKnownCaseKey)
{
    // Parsing stays outside the try block, so malformed text in the table is not mistaken for a
    // decoding failure.
    const auto json = nlohmann::json::parse(GetParam().json);
    if (GetParam().lane) {
        EXPECT_EQ(json.get<Lane>(), *GetParam().lane);
        return;
    }
    try {
        (void)json.get<Lane>();
        FAIL() << "decoded " << GetParam().json;
    } catch (const DecodingError &error) {
        // No known key and two known keys give the same message, so the text is compared exactly
        // for both.
        EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.");
    }
}

// Only known case names are counted. An unknown key beside listing is ignored, while an unknown
// key alone counts as none and fails.
INSTANTIATE_TEST_SUITE_P(
    Texts, LaneCodingTest,
    testing::Values(LaneText{"transfer", R"({"transfer":{}})", Lane::transfer},
                    LaneText{"listing", R"({"listing":{}})", Lane::listing},
                    LaneText{"unknownKeyBeside", R"({"listing":{},"x":1})", Lane::listing},
                    LaneText{"bothCases", R"({"listing":{},"transfer":{}})", std::nullopt},
                    LaneText{"noKey", R"({})", std::nullopt},
                    LaneText{"unknownKeyOnly", R"({"upload":{}})", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// Writes the same form the decoder accepts: one key with the case's name, over an empty object.
TEST(LaneCodingTest, EncodesTheCaseNameOverAnEmptyObject)
{
    EXPECT_EQ(nlohmann::json(Lane::transfer).dump(), R"({"transfer":{}})");
    EXPECT_EQ(nlohmann::json(Lane::listing).dump(), R"({"listing":{}})");
}

} // namespace
} // namespace corvane
