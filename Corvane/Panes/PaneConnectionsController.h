#pragma once

// The connections server panes browse with. A pane whose listing finds its connection dropped has the
// connection model let go of it (the side bar then no longer says connected); every pane that held a
// connection the model let go of, for that or any other reason, lists through the profile's live connection
// next, which the connection model makes anew when there is none. A pane whose connection a transfer's stop
// tore down lists so at once, without waiting for the person. The connection model finds the saved profiles
// through this controller too.
//
// Lives on the GUI thread; every member is called there and returns at once. The models given must outlive
// the controller.

#include "TransferCore/Uuid.h"

#include <QObject>

#include <map>
#include <memory>
#include <optional>

namespace corvane {

class ConnectionModel;
class ConnectionProfile;
class FileService;
class PaneSides;
class ProfilesModel;
struct PaneFactories;

class PaneConnectionsController : public QObject {
    Q_OBJECT
public:
    // Gives the connection model its way to the saved profiles.
    PaneConnectionsController(ProfilesModel &profiles, ConnectionModel &connections,
                              QObject *parent = nullptr);

    // The saved form of the profile `id` now, or none when it is no longer saved.
    std::optional<ConnectionProfile> savedProfile(const Uuid &id) const;
    // Gives the panes made with `factories` their way back to a server whose connection dropped: the live
    // connection of the saved profile from the connection model, which is told of a connection a pane found
    // dropped. The factories' functions do nothing once the controller is gone.
    void reachServersAgainFrom(PaneFactories &factories);
    // From now on, tells the panes of both of `sides` of every live connection the connection model lets go
    // of, so that they list through a new one. `sides` must outlive the controller.
    void followDroppedConnections(const PaneSides &sides);

private:
    // Tells the panes of `sides` of every live connection the connection model let go of since it was last
    // called.
    void noteDroppedConnections(const PaneSides &sides);

    ProfilesModel &profiles_;
    ConnectionModel &connections_;
    // The connection model's live connections when noteDroppedConnections last ran.
    std::map<Uuid, std::weak_ptr<FileService>> liveConnections_;
};

} // namespace corvane
