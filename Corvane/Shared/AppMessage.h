#pragma once

// The three texts through which the application speaks to the user. The application model holds one text of
// each (a new one replaces what is shown); the controllers say theirs through it.

#include <QMetaType>

namespace corvane {

enum class AppMessage {
    startupError,     // the saved database could not be opened: a banner
    operationFailure, // an operation was tried and failed: an alert
    notice,           // information, or why a command did nothing here: a banner
};

} // namespace corvane

Q_DECLARE_METATYPE(corvane::AppMessage)
