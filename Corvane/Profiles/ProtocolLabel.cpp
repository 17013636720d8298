/*
 * Picks a protocol's display text and looks up its translation under the "ServerProtocol" context
 * at each call, so no translated text is kept between calls.
 */
#include "Corvane/Profiles/ProtocolLabel.h"

#include <QCoreApplication>

namespace corvane {

QString protocolLabel(TransferProtocol protocol)
{
    const auto translated = [](const char *text) {
        return QCoreApplication::translate("ServerProtocol", text);
    };
    switch (protocol) {
    case TransferProtocol::sftp:
        return translated("SFTP");
    case TransferProtocol::ftp:
        return translated("FTP (not encrypted)");
    case TransferProtocol::ftpsExplicit:
        return translated("FTPS explicit");
    case TransferProtocol::ftpsImplicit:
        return translated("FTPS implicit");
    case TransferProtocol::scp:
        return translated("SCP (runs commands)");
    }
    // Reached only by a value no case names, which gives a null string.
    return {};
}

} // namespace corvane
