#pragma once

// Where a pane's folder is, as the application and the queue say it (TransferCore/Place.h). GUI thread only,
// as the pane is.

#include "TransferCore/Place.h"

namespace corvane {

class PaneModel;

// The pane's folder on this computer (also the inside of an archive there), or on the saved server the pane
// shows. A server the pane reached without a saved profile has no profile id and, since the pane keeps no
// endpoint of its own for it, an empty endpoint.
Place placeOf(const PaneModel &pane);

} // namespace corvane
