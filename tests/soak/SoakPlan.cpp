/*
 * Turns a seed into the jobs, files and timed faults of one run, and makes pseudorandom file
 * content from a key. One engine, seeded in makePlan, is passed by reference to the drawing
 * helpers, so adding, removing or reordering a draw shifts what is drawn after it and changes the
 * plans of existing seeds. Jobs and their items are drawn first, route by route; start times and
 * faults follow, since a fault picks among its job's items. fileBytes stands apart and takes
 * nothing from that engine.
 */
#include "tests/soak/SoakPlan.h"

#include <algorithm>
#include <array>

namespace corvane::soak {
namespace {

using Random = std::mt19937_64;

// Both ends are included, and `low` must not be above `high`, as the standard distribution
// requires.
std::int64_t between(Random &random, std::int64_t low, std::int64_t high)
{
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
}

double secondsBetween(Random &random, double low, double high)
{
    return std::uniform_real_distribution<double>(low, high)(random);
}

// `text` repeated and cut to at most `bytes` bytes on a character boundary.
std::string filled(const std::string &text, std::size_t bytes)
{
    std::string made;
    // Whole copies are added, so a multi-byte character is not split: three bytes with a limit of
    // 249 give 83 copies, with 248 they give 82, or 246 bytes. `text` must not be empty, or the
    // loop would not end.
    while (made.size() + text.size() <= bytes)
        made += text;
    return made;
}

// A name of one of the edge classes, unique in its folder by `index`.
std::string edgeName(Random &random, std::size_t index)
{
    const std::string tag = std::to_string(index);
    // The tag's length is taken off the filler, so in the first case the draw is the length of the
    // whole name: 255 at index 3 gives 253 letters and "-3".
    switch (between(random, 0, 6)) {
    case 0: // the longest a folder allows, or nearly
        return filled("n", static_cast<std::size_t>(between(random, 245, 255)) - tag.size() - 1) + "-" + tag;
    case 1: // multi-byte and long: three bytes a character
        return filled("\xe6\x97\xa5", 250 - tag.size()) + tag;
    case 2:
        return "\xc3\xa9t\xc3\xa9 \xce\xb1\xce\xb2 \xf0\x9f\x93\x81 " + tag + ".txt";
    case 3:
        return "a name with  spaces " + tag + ".bin";
    case 4:
        return "it's \"quoted\" " + tag;
    case 5:
        return "-rf " + tag;
    default:
        return "plain-" + tag + ".dat";
    }
}

std::int64_t fileSize(Random &random, const Scale &scale, int &largeLeft)
{
    // The draw works as a percentage: 8% empty, 20% up to 4 KiB, 30% up to 256 KiB, 22% up to 1
    // MiB, 20% larger. Once the job's `largeLeft` is spent, draws of 80 and above fall into the 1
    // MiB class too.
    const std::int64_t draw = between(random, 0, 99);
    if (draw < 8)
        return 0;
    if (draw < 28)
        return between(random, 1, 4096);
    if (draw < 58)
        return between(random, 4097, 256 << 10);
    if (draw < 80 || largeLeft == 0)
        return between(random, (256 << 10) + 1, 1 << 20);
    --largeLeft;
    return between(random, (1 << 20) + 1, scale.largestFile);
}

// An id drawn from `random`, so that a seed replays with the same ids (and the same partial-file names).
Uuid drawnId(Random &random)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (int index = 0; index < 32; ++index) {
        if (index == 8 || index == 12 || index == 16 || index == 20)
            text += '-';
        // Drawn even at position 12, where it is then overwritten. At position 16 the top two bits
        // become 10, so a drawn 7 turns into 8 | 3 = 11, the digit 'b'.
        auto digit = static_cast<std::size_t>(between(random, 0, 15));
        if (index == 12)
            digit = 4; // version 4
        if (index == 16)
            digit = 8 | (digit & 3); // the variant
        text += digits[digit];
    }
    return *Uuid::parse(text);
}

FaultKind drawKind(Random &random, const Route &route)
{
    // Drawing again until a kind fits leaves the fitting kinds equally likely. The loop ends on a
    // local route too, because 8 of the 11 kinds need no server.
    for (;;) {
        const auto kind = static_cast<FaultKind>(between(random, 0, faultKindCount - 1));
        if (appliesTo(kind, route))
            return kind;
    }
}

} // namespace

std::string Route::name() const
{
    // Indexed by the value of Side, so the order must follow the enum. The queue process keys its
    // queues by the finished name.
    static constexpr std::array<const char *, 5> sides{"local", "sftp", "scp", "ftp", "ftps"};
    const std::string side = sides[static_cast<std::size_t>(server)];
    return server == Side::local ? side : side + (upload ? "-upload" : "-download");
}

std::vector<Route> allRoutes()
{
    // makePlan draws jobs in this order, so moving a route changes what a seed makes.
    std::vector<Route> routes{{Side::local, false}};
    for (const Side side : {Side::sftp, Side::scp, Side::ftp, Side::ftps})
        for (const bool upload : {true, false})
            routes.push_back({side, upload});
    return routes;
}

std::string kindName(FaultKind kind)
{
    // Indexed by the enum's value, so the order must match. A kind added without a name would
    // leave a null pointer here, from which no string may be built.
    static constexpr std::array<const char *, faultKindCount> names{
        "kill",           "cut",        "stall",        "server-down", "disk-full", "source-changed",
        "source-removed", "permission", "pause-resume", "cancel",      "retry"};
    return names[static_cast<std::size_t>(kind)];
}

bool appliesTo(FaultKind kind, const Route &route)
{
    const bool link = kind == FaultKind::cut || kind == FaultKind::stall || kind == FaultKind::serverDown;
    return !link || route.server != Side::local;
}

std::int64_t SoakPlan::totalBytes() const
{
    std::int64_t total = 0;
    for (const PlannedJob &job : jobs)
        for (const PlannedItem &item : job.items)
            total += item.size;
    return total;
}

SoakPlan makePlan(std::uint64_t seed, const Scale &scale)
{
    Random random(seed);
    SoakPlan plan;
    plan.seed = seed;
    for (const Route &route : allRoutes()) {
        for (int index = 0; index < scale.jobsPerRoute; ++index) {
            PlannedJob job;
            job.id = drawnId(random);
            job.route = route;
            job.operation = index % 2 == 0 ? TransferOperation::copy : TransferOperation::move;
            int largeLeft = scale.mostLargeFilesPerJob;
            // At least one item, which the draw of a fault's item below relies on.
            const auto count = static_cast<std::size_t>(between(random, 1, scale.mostItems));
            // Braces fix the three draws from left to right; as plain function arguments their
            // order would be up to the compiler.
            for (std::size_t item = 0; item < count; ++item)
                job.items.push_back(
                    {drawnId(random), edgeName(random, item), fileSize(random, scale, largeLeft)});
            plan.jobs.push_back(std::move(job));
        }
    }
    // The jobs start one after another in a drawn order, each soon after the last, so that several run at
    // once and each fault meets a job that runs.
    std::vector<std::size_t> order(plan.jobs.size());
    // The indexes are shuffled and not the jobs, because Fault::job is a position in plan.jobs.
    for (std::size_t index = 0; index < order.size(); ++index)
        order[index] = index;
    std::shuffle(order.begin(), order.end(), random);
    double at = 0.2;
    for (const std::size_t index : order) {
        PlannedJob &job = plan.jobs[index];
        job.startAt = at;
        at += secondsBetween(random, 0.1, 0.8);
        const auto faults = between(random, 1, scale.mostFaultsPerJob);
        for (std::int64_t made = 0; made < faults; ++made) {
            Fault fault;
            fault.kind = drawKind(random, job.route);
            fault.at = job.startAt + secondsBetween(random, 0.0, 1.5);
            fault.job = index;
            fault.item =
                static_cast<std::size_t>(between(random, 0, static_cast<std::int64_t>(job.items.size()) - 1));
            const std::int64_t size = job.items[fault.item].size;
            // The range ends 64 KiB past the file's size, so an empty file still gets 0 to 65536
            // and the byte may lie beyond the content.
            fault.amount = between(random, 0, size + (64 << 10));
            fault.lasts = secondsBetween(random, 0.2, 2.5);
            plan.faults.push_back(fault);
        }
    }
    // Faults were made job by job, but one may come 1.5 s after its job starts while the next job
    // starts within 0.8 s, so their times interleave. Equal times keep their drawn order.
    std::stable_sort(plan.faults.begin(), plan.faults.end(),
                     [](const Fault &left, const Fault &right) { return left.at < right.at; });
    return plan;
}

std::string fileBytes(std::uint64_t key, std::int64_t size)
{
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // Xorshift never leaves a zero state; the added 1 keeps key 0 from giving a file of zeros.
    std::uint64_t state = key * 0x9E3779B97F4A7C15ull + 1;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (at % 8 == 0) { // xorshift64
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
        }
        // Each state yields eight bytes, lowest first: byte 10 is the second state shifted right
        // by 16. A shorter file of the same key is thus a prefix of a longer one.
        bytes[at] = static_cast<char>(state >> (8 * (at % 8)));
    }
    return bytes;
}

} // namespace corvane::soak
