/*
 * Converts requests and replies to and from single lines of JSON, for both ends of the socket.
 * Decoding a request is all or nothing: an unknown action, a bad id or a path that is not a string
 * yields none, never a half-filled request. Keys it does not know are ignored.
 */
#include "Corvane/Automation/AutomationRequest.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace corvane {

namespace {

// Used for writing and for reading, so the two directions cannot drift apart.
constexpr auto showAction = "show";
constexpr auto openAction = "open-server";
constexpr auto sendAction = "send-to-server";

QByteArray asLine(const QJsonObject &object)
{
    // Compact JSON has no line breaks and escapes those inside strings, so even a file name with a
    // line feed in it leaves exactly one, at the end.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QJsonObject> objectOf(const QByteArray &line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

QByteArray AutomationRequest::encoded() const
{
    QJsonObject object;
    switch (action) {
    case Action::show:
        object[QStringLiteral("action")] = QString::fromLatin1(showAction);
        break;
    case Action::openServer:
        object[QStringLiteral("action")] = QString::fromLatin1(openAction);
        break;
    case Action::sendToServer:
        object[QStringLiteral("action")] = QString::fromLatin1(sendAction);
        QJsonArray paths;
        for (const std::string &file : files)
            paths.append(QString::fromStdString(file));
        // Written even when the list is empty, since decode() refuses a send request without an
        // array.
        object[QStringLiteral("files")] = paths;
        break;
    }
    if (server)
        object[QStringLiteral("server")] = QString::fromStdString(server->toString());
    return asLine(object);
}

std::optional<AutomationRequest> AutomationRequest::decode(const QByteArray &line)
{
    const std::optional<QJsonObject> object = objectOf(line);
    if (!object)
        return std::nullopt;
    AutomationRequest request;
    const QString action = object->value(QStringLiteral("action")).toString();
    // Returns before the other keys are read: a server or files sent along with "show" are
    // dropped.
    if (action == QLatin1String(showAction))
        return request;
    if (action == QLatin1String(openAction))
        request.action = Action::openServer;
    else if (action == QLatin1String(sendAction))
        request.action = Action::sendToServer;
    else
        return std::nullopt;
    // Both remaining actions need a server, so an id that does not parse refuses the request.
    request.server = Uuid::parse(object->value(QStringLiteral("server")).toString().toStdString());
    if (!request.server)
        return std::nullopt;
    if (request.action == Action::sendToServer) {
        const QJsonValue files = object->value(QStringLiteral("files"));
        if (!files.isArray())
            return std::nullopt;
        for (const QJsonValue &file : files.toArray()) {
            // One bad entry refuses the whole request, so that no partial set of files is sent.
            if (!file.isString())
                return std::nullopt;
            request.files.push_back(file.toString().toStdString());
        }
    }
    return request;
}

QByteArray encodedReply(const std::optional<QString> &error)
{
    QJsonObject object;
    if (error)
        object[QStringLiteral("error")] = *error;
    return asLine(object);
}

std::optional<QString> decodeReply(const QByteArray &line)
{
    const std::optional<QJsonObject> object = objectOf(line);
    if (!object)
        return QCoreApplication::translate("AutomationRequest",
                                           "Corvane gave an answer that could not be read.");
    // The key's presence marks a failure, not its text: {"error":""} is a failure with an empty
    // sentence, while {} is success.
    if (!object->contains(QStringLiteral("error")))
        return std::nullopt;
    return object->value(QStringLiteral("error")).toString();
}

} // namespace corvane
