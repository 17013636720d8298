#pragma once

// The name of a server's protocol as the pane header, the server editor and the command line's server list
// show it (translated); plain FTP and SCP say what sets them apart.

#include "TransferCore/TransferProtocol.h"

#include <QString>

namespace corvane {

QString protocolLabel(TransferProtocol protocol);

} // namespace corvane
