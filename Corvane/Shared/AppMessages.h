#pragma once

// The three texts through which the application speaks to the user (Corvane/Shared/AppMessage.h): one of
// each, a new one replacing what is shown. Widgets show them; models and controllers set them.
//
// Lives on the GUI thread; every member is called there. Observation: setMessage stores silently an equal
// text (or none twice) and otherwise emits changed(kind) once the new text is in place.

#include "Corvane/Shared/AppMessage.h"

#include <QObject>
#include <QString>

#include <optional>

namespace corvane {

class AppMessages : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<QString> &message(AppMessage kind) const;
    void setMessage(AppMessage kind, std::optional<QString> text);
    // Takes back `text` of `kind` while it is still the one shown; a newer text stays.
    void withdraw(AppMessage kind, const QString &text);
    const std::optional<QString> &startupError() const { return startupError_; }
    const std::optional<QString> &operationFailure() const { return operationFailure_; }
    const std::optional<QString> &notice() const { return notice_; }

signals:
    void changed(corvane::AppMessage kind);

private:
    std::optional<QString> startupError_;
    std::optional<QString> operationFailure_;
    std::optional<QString> notice_;
};

} // namespace corvane
