#include "TransferCore/Queue/TransferRoute.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

const Endpoint server{"files.example", 22, TransferProtocol::sftp};
const Endpoint other{"backup.example", 21, TransferProtocol::ftpsExplicit};
const Endpoint fallback = TransferRoute::thisMachineEndpoint();

struct RouteCase {
    const char *name;
    std::optional<Endpoint> source;
    std::optional<Endpoint> destination;
    TransferDirection direction;
    bool localOnly;
    Endpoint endpoint;
};

class TransferRouteTest : public testing::TestWithParam<RouteCase> {};

TEST_P(TransferRouteTest, SidesGiveDirectionAndEndpoint)
{
    const auto &row = GetParam();
    const TransferRoute route(row.source, row.destination);
    EXPECT_EQ(route.direction(), row.direction);
    EXPECT_EQ(route.isLocalOnly(), row.localOnly);
    EXPECT_EQ(route.endpoint(fallback), row.endpoint);
    EXPECT_EQ(route.source().isLocal(), !row.source.has_value());
    EXPECT_EQ(route.destination().isLocal(), !row.destination.has_value());
}

INSTANTIATE_TEST_SUITE_P(Routes, TransferRouteTest,
                         testing::Values(RouteCase{"serverToThisMachine", server, std::nullopt,
                                                   TransferDirection::download, false, server},
                                         RouteCase{"thisMachineToServer", std::nullopt, server,
                                                   TransferDirection::upload, false, server},
                                         RouteCase{"thisMachineToThisMachine", std::nullopt, std::nullopt,
                                                   TransferDirection::download, true, fallback},
                                         RouteCase{"serverToServer", server, other, TransferDirection::upload,
                                                   false, other}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TransferRouteTest, EqualityComparesHostTextPortProtocolAndSides)
{
    EXPECT_EQ(TransferRoute(server, std::nullopt), TransferRoute(server, std::nullopt));
    EXPECT_NE(TransferRoute(server, std::nullopt),
              TransferRoute(Endpoint{"Files.example", 22, TransferProtocol::sftp}, std::nullopt));
    EXPECT_NE(TransferRoute(server, std::nullopt), TransferRoute(std::nullopt, server));
    EXPECT_NE(TransferRoute(server, std::nullopt),
              TransferRoute(Endpoint{"files.example", 22, TransferProtocol::scp}, std::nullopt));
    EXPECT_EQ(fallback, (Endpoint{"localhost", 22, TransferProtocol::sftp}));
}

} // namespace
} // namespace corvane
