/*
 * Builds routes from two sides, each a server or this machine, and checks what a route derives
 * from them: its direction, whether it is local only, its server and the location it is admitted
 * under. A table of four pairings runs through one parameterized test. Two plain tests then pin
 * equality and the line between this machine and a server named localhost.
 */
#include "TransferCore/Queue/TransferRoute.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

const Endpoint server{"files.example", 22, TransferProtocol::sftp};
const Endpoint other{"backup.example", 21, TransferProtocol::ftpsExplicit};

// An endpoint becomes that server and an empty cell becomes this machine. The test uses it for the
// inputs and for the expected admission location alike.
Location side(const std::optional<Endpoint> &endpoint)
{
    return endpoint ? Location::onServer(*endpoint) : Location::thisMachine();
}

struct RouteCase {
    const char *name;
    std::optional<Endpoint> source;
    std::optional<Endpoint> destination;
    TransferDirection direction;
    bool localOnly;
    std::optional<Endpoint> server;
};

class TransferRouteTest : public testing::TestWithParam<RouteCase> {};

TEST_P(TransferRouteTest, SidesGiveDirectionAndServer)
{
    const auto &row = GetParam();
    const TransferRoute route(side(row.source), side(row.destination));
    EXPECT_EQ(route.direction(), row.direction);
    EXPECT_EQ(route.isLocalOnly(), row.localOnly);
    EXPECT_EQ(route.server(), row.server);
    // With no server in the row, side(std::nullopt) makes this machine the expected place of
    // admission.
    EXPECT_EQ(route.admittedUnder(), side(row.server));
    EXPECT_EQ(route.source().isThisMachine(), !row.source.has_value());
    EXPECT_EQ(route.destination().isThisMachine(), !row.destination.has_value());
}

// Between two servers the destination decides: server to other is an upload, admitted under other.
// A route within this machine still has a direction, download.
INSTANTIATE_TEST_SUITE_P(Routes, TransferRouteTest,
                         testing::Values(RouteCase{"serverToThisMachine", server, std::nullopt,
                                                   TransferDirection::download, false, server},
                                         RouteCase{"thisMachineToServer", std::nullopt, server,
                                                   TransferDirection::upload, false, server},
                                         RouteCase{"thisMachineToThisMachine", std::nullopt, std::nullopt,
                                                   TransferDirection::download, true, std::nullopt},
                                         RouteCase{"serverToServer", server, other, TransferDirection::upload,
                                                   false, other}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TransferRouteTest, EqualityComparesHostTextPortProtocolAndSides)
{
    const Location files = Location::onServer(server);
    EXPECT_EQ(TransferRoute(files, Location::thisMachine()), TransferRoute(files, Location::thisMachine()));
    // One capital letter makes another host, as the text is compared without folding case.
    EXPECT_NE(TransferRoute(files, Location::thisMachine()),
              TransferRoute(Location::onServer({"Files.example", 22, TransferProtocol::sftp}),
                            Location::thisMachine()));
    // The same two sides swapped make another route.
    EXPECT_NE(TransferRoute(files, Location::thisMachine()), TransferRoute(Location::thisMachine(), files));
    EXPECT_NE(TransferRoute(files, Location::thisMachine()),
              TransferRoute(Location::onServer({"files.example", 22, TransferProtocol::scp}),
                            Location::thisMachine()));
    // A route is its sides: the paths they were given do not count.
    EXPECT_EQ(TransferRoute(Location::onServer(server, "/srv"), Location::thisMachine("/home/me")),
              TransferRoute(files, Location::thisMachine()));
}

TEST(TransferRouteTest, AServerCalledLocalhostIsAServer)
{
    const TransferRoute route(Location::onServer({"localhost", 22, TransferProtocol::sftp}),
                              Location::thisMachine());
    EXPECT_FALSE(route.isLocalOnly());
    // Admission keeps the two apart as well, so transfers to such a server do not take this
    // machine's place.
    EXPECT_NE(route.admittedUnder(),
              TransferRoute(Location::thisMachine(), Location::thisMachine()).admittedUnder());
}

} // namespace
} // namespace corvane
