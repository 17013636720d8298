#pragma once

// Counts and lists of names in the texts a person reads: "1 item" and "2 items", never "item(s)"; a list of
// names that stops after a few with "and 3 more". Pure text; any thread.

#include <QString>
#include <QStringList>

#include <cstdint>

namespace corvane::CountWords {

// `one` or `other`, whichever the English plural rules give for `count`, translated in `context`, with the
// count put for its "%1". Both texts must outlive the call (string literals).
QString counted(const char *context, std::int64_t count, const char *one, const char *other);

// The first `shown` of `names` joined by commas, then " and <n> more" for the rest: "a, b, c and 2 more".
QString firstNames(const QStringList &names, qsizetype shown = 5);

} // namespace corvane::CountWords
