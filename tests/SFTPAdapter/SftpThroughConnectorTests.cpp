// The SSH connector handing a signed-in connection to the SFTP file service, as the application wires
// them: the service takes the connection over and works on it.

#include "SFTPAdapter/SFTPConnector.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/SFTPAdapter/TestServiceFactory.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// The connector's stand-ins, with the real SFTP file service.
class SftpServiceFactory : public test::TestServiceFactory {
public:
    std::shared_ptr<FileService> makeSFTPSession(SFTPSessionStart start) override
    {
        return SFTPSession::make(std::move(start.connection), start.sftp, std::move(start.queueLabel));
    }
};

class ServerSftpThroughConnectorTests : public test::SftpServerTest {};

TEST_F(ServerSftpThroughConnectorTests, TheSignedInConnectionBecomesAWorkingSftpSession)
{
    const std::string file = folder->makeFile("f", "content");
    SFTPConnector connector(std::make_shared<SftpServiceFactory>());
    const Endpoint endpoint{server.host, server.port, TransferProtocol::sftp};
    const HostIdentity identity = connector.probe(endpoint, ProbeRoute::direct);
    const std::shared_ptr<FileService> service = connector.authenticateExpecting(
        endpoint, server.user, credential::PrivateKey{server.key, std::nullopt}, ConnectOptions{}, identity);

    const auto sftp = std::dynamic_pointer_cast<SFTPSession>(service);
    ASSERT_NE(sftp, nullptr);
    const std::string prefix = "app.corvane.sftp." + server.host + ".";
    ASSERT_EQ(sftp->label().rfind(prefix, 0), 0u) << sftp->label();
    const std::optional<Uuid> uuid = Uuid::parse(sftp->label().substr(prefix.size()));
    ASSERT_TRUE(uuid.has_value()) << sftp->label();
    EXPECT_EQ(prefix + uuid->toString(), sftp->label());
    EXPECT_EQ(service->stat(file, {}).size, 7);
    auto reader = service->openReader(file, 3, {});
    const Bytes rest = reader->read(100, {});
    EXPECT_EQ(std::string(rest.begin(), rest.end()), "tent");
}

} // namespace
} // namespace corvane
