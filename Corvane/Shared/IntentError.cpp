/*
 * Maps each kind of IntentError to one translated sentence, and only notConnected puts a value of
 * its own into the text.
 */
#include "Corvane/Shared/IntentError.h"

#include <QCoreApplication>

namespace corvane {

QString IntentError::message() const
{
    switch (kind) {
    case Kind::notConnected:
        // The name goes in after translation, so the looked-up text keeps its %1 and a translator
        // can place it anywhere in the sentence.
        return QCoreApplication::translate("IntentError", "Corvane could not connect to %1.")
            .arg(QString::fromStdString(serverName));
    case Kind::appNotReady:
        return QCoreApplication::translate("IntentError", "Corvane did not finish starting. Try again.");
    case Kind::serverGone:
        return QCoreApplication::translate("IntentError", "That server is no longer saved in Corvane.");
    case Kind::notLocalFiles:
        return QCoreApplication::translate("IntentError", "Only files on this computer can be sent.");
    case Kind::leftPaneIsRemote:
        return QCoreApplication::translate(
            "IntentError", "The left pane is showing a server. Point it at this computer and try again.");
    // Leaves the switch so that its sentence is also the final return, which gives every path a
    // result without a default label.
    case Kind::sheetOpen:
        break;
    }
    return QCoreApplication::translate(
        "IntentError", "Corvane is already asking about another copy. Finish or cancel it and try again.");
}

} // namespace corvane
