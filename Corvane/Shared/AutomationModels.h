#pragma once

// What the command-line automation reaches in the running application: the saved servers, the live
// connections, the two sides and the controllers that open a server and send files to it. The application
// model holds them from its first start step (AppModel::automationModels); they all belong to `owner` and
// live as long as it does.
//
// GUI thread only.

#include <QObject>
#include <QPointer>

namespace corvane {

class ConnectionModel;
class PaneSides;
class ProfilesModel;
class ServersController;
class TransfersController;

struct AutomationModels {
    // Holds the models below; once it is gone, so are they.
    QPointer<QObject> owner;
    ProfilesModel &profiles;
    ConnectionModel &connections;
    PaneSides &sides;
    ServersController &servers;
    TransfersController &transfers;
};

} // namespace corvane
