#pragma once

// Which links from a terminal may be opened, and in what form. A program on the server names the link, so
// only web and mail addresses are opened, never a file or another application's scheme. A mail link keeps
// its recipients and only the fields `subject`, `body`, `cc` and `bcc`: fields such as `attach` make some
// mail programs attach a local file that the server chose.

#include <QString>
#include <QUrl>

#include <optional>

namespace corvane::TerminalLinks {

// The link to open for `address`, or none: an address that is no valid URL, or whose scheme (in any case)
// is not http, https or mailto.
std::optional<QUrl> openable(const QString &address);

// Opens openable(address) with the desktop's handler; does nothing for none.
void open(const QString &address);

} // namespace corvane::TerminalLinks
