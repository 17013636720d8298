#pragma once

// A pane on the test sshd's folder, for the file tools that run through a server pane, with its settings in a
// private configuration folder.

#include "Corvane/Pane/PaneModel.h"
#include "Platform/UserDefaults.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/support/EnvironmentOverride.h"
#include "tests/support/TempFolder.h"

#include <memory>

namespace corvane::test {

class ServerPaneTest : public SftpServerTest {
protected:
    void SetUp() override
    {
        SftpServerTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        pane = std::make_unique<PaneModel>("Server", session, folder->path(), *defaults);
        pane->setIsRemote(true);
    }
    void TearDown() override { pane.reset(); }

    TestApplication application;
    TempFolder configFolder;
    EnvironmentOverride configHome{"XDG_CONFIG_HOME", configFolder.path().string()};
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>();
    std::unique_ptr<PaneModel> pane;
};

} // namespace corvane::test
