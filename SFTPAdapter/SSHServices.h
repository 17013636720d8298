#pragma once

#include "SFTPAdapter/SSHServiceFactory.h"

namespace corvane {

// The application's SSHServiceFactory: a signed-in connection becomes the real SFTP or SCP file service,
// terminal shell or jump-host tunnel. Build the connector as SFTPConnector(std::make_shared<SSHServices>()).
class SSHServices final : public SSHServiceFactory {
public:
    std::shared_ptr<FileService> makeSFTPSession(SFTPSessionStart start) override;
    std::shared_ptr<FileService> makeSCPSession(SSHConnection connection, std::string queueLabel) override;
    std::shared_ptr<InteractiveShell> openShell(SSHConnection connection, int columns, int rows) override;
    UniqueSocket openTunnel(SSHConnection jump, const std::string &host, std::int64_t port) override;
};

} // namespace corvane
