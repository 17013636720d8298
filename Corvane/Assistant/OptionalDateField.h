#pragma once

// A day that may be set or not: a check box titled with the label, and, while it is on, a date-only editor.
// Turning it on sets the held day, or the fallback when none is held; turning it off forgets the day.
// GUI thread only.

#include <QDate>
#include <QWidget>

#include <optional>

class QCheckBox;
class QDateEdit;

namespace corvane {

class OptionalDateField : public QWidget {
    Q_OBJECT
public:
    OptionalDateField(const QString &label, std::optional<QDate> date, QDate fallback,
                      QWidget *parent = nullptr);

    std::optional<QDate> date() const { return date_; }
    void setDate(std::optional<QDate> date);

    QCheckBox *checkBox() const { return checkBox_; }
    QDateEdit *dateEdit() const { return dateEdit_; }

signals:
    void dateChanged(std::optional<QDate> date);

private:
    void display(std::optional<QDate> date);

    std::optional<QDate> date_;
    QDate fallback_;
    QCheckBox *checkBox_ = nullptr;
    QDateEdit *dateEdit_ = nullptr;
};

} // namespace corvane
