/*
 * Keeps an optional day in date_ and mirrors it in a check box and an editor. User changes in
 * either go through setDate(), which stores, redraws and signals; display() blocks both widgets'
 * signals so that a redraw is not taken for an edit.
 */
#include "Corvane/Assistant/OptionalDateField.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QSignalBlocker>

namespace corvane {

OptionalDateField::OptionalDateField(const QString &label, std::optional<QDate> date, QDate fallback,
                                     QWidget *parent)
    : QWidget(parent), fallback_(fallback)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    checkBox_ = new QCheckBox(label, this);
    row->addWidget(checkBox_);
    dateEdit_ = new QDateEdit(this);
    dateEdit_->setCalendarPopup(true);
    dateEdit_->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    dateEdit_->setAccessibleName(label);
    row->addWidget(dateEdit_);
    row->addStretch(1);

    // Turning the box off clears date_, so turning it on again gives the fallback and not the day
    // shown before.
    connect(checkBox_, &QCheckBox::toggled, this,
            [this](bool on) { setDate(on ? std::optional(date_.value_or(fallback_)) : std::nullopt); });
    connect(dateEdit_, &QDateEdit::dateChanged, this, [this](QDate day) {
        if (date_ && *date_ != day)
            setDate(day);
    });
    // Assigned directly and not through setDate(), so construction emits no dateChanged.
    date_ = date;
    display(date_);
}

void OptionalDateField::setDate(std::optional<QDate> date)
{
    // Compared before date_ is overwritten; setting the same day, or none over none, redraws
    // without a signal.
    const bool changed = date != date_;
    date_ = date;
    display(date_);
    if (changed)
        emit dateChanged(date_);
}

void OptionalDateField::display(std::optional<QDate> date)
{
    const QSignalBlocker blockCheckBox(checkBox_);
    const QSignalBlocker blockEditor(dateEdit_);
    checkBox_->setChecked(date.has_value());
    dateEdit_->setVisible(date.has_value());
    if (date)
        dateEdit_->setDate(*date);
}

} // namespace corvane
