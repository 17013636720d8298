/*
 * Parses an address strictly, picks by scheme what may be opened, and hands the result to the
 * desktop; web addresses pass whole, mail links are rebuilt.
 */
#include "Corvane/Terminal/TerminalLinks.h"

#include <QDesktopServices>
#include <QUrlQuery>

namespace corvane::TerminalLinks {

std::optional<QUrl> openable(const QString &address)
{
    QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        url.setScheme(scheme);
        return url;
    }
    if (scheme != QLatin1String("mailto"))
        return std::nullopt;
    QUrlQuery kept;
    // Names and values stay percent-encoded, so an escaped & inside a body cannot split it. From
    // subject=Hi&attach=x only subject=Hi is kept.
    for (const auto &[name, value] : QUrlQuery(url).queryItems(QUrl::FullyEncoded)) {
        const QString lower = name.toLower();
        if (lower == QLatin1String("subject") || lower == QLatin1String("body") ||
            lower == QLatin1String("cc") || lower == QLatin1String("bcc"))
            kept.addQueryItem(name, value);
    }
    // Built from an empty URL, so that nothing but scheme, path and kept fields carries over.
    QUrl mail;
    mail.setScheme(scheme);
    mail.setPath(url.path(QUrl::FullyEncoded), QUrl::StrictMode);
    if (!kept.isEmpty())
        mail.setQuery(kept);
    return mail;
}

void open(const QString &address)
{
    if (const auto url = openable(address))
        QDesktopServices::openUrl(*url);
}

} // namespace corvane::TerminalLinks
