/*
 * Draws a frame over the focused widget by giving it a transparent child that covers it. A helper
 * made once for the application hears each focus change, deletes the previous frame and puts a new
 * one on the next widget, unless that widget marks its own focus. The same helper filters the
 * framed widget's events to copy its size to the frame. Both paths share one guarded pointer,
 * which is null while no frame exists.
 */
#include "Corvane/Widgets/FocusRing.h"

#include "Corvane/Widgets/ApplicationHelper.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

namespace corvane::FocusRing {

namespace {

constexpr int ringWidth = 2;

// The frame itself: a child laid over the whole of the widget with the keyboard.
class Ring : public QWidget {
public:
    explicit Ring(QWidget &target) : QWidget(&target)
    {
        // The ring covers its widget, so without this it would take the widget's clicks.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(target.rect());
        raise();
        show();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), ringWidth));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so an inset of half its width, 1, keeps the whole stroke
        // inside: at 100 by 30 the path runs from 1 to 99 and from 1 to 29.
        const qreal inset = ringWidth / 2.0;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 3, 3);
    }
};

bool marksItsOwnFocus(const QWidget &widget)
{
    if (const auto *button = qobject_cast<const QPushButton *>(&widget))
        return !button->isFlat();
    return qobject_cast<const QLineEdit *>(&widget) || qobject_cast<const QAbstractSpinBox *>(&widget) ||
           qobject_cast<const QComboBox *>(&widget) || qobject_cast<const QCheckBox *>(&widget) ||
           qobject_cast<const QRadioButton *>(&widget);
}

// Moves the ring to the widget that gets the keyboard, and keeps it the size of that widget.
class Follower : public QObject {
public:
    explicit Follower(QObject *parent) : QObject(parent)
    {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { follow(now); });
        // A widget that already has the keyboard sends no focus change, so it is framed here.
        follow(QApplication::focusWidget());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (ring_ && watched == ring_->parentWidget() && event->type() == QEvent::Resize)
            ring_->setGeometry(ring_->parentWidget()->rect());
        return false;
    }

private:
    void follow(QWidget *now)
    {
        // The ring is the widget's child and dies with it; the pointer is then null and the old
        // widget is not touched.
        if (ring_) {
            ring_->parentWidget()->removeEventFilter(this);
            delete ring_;
        }
        if (!now || marksItsOwnFocus(*now))
            return;
        ring_ = new Ring(*now);
        now->installEventFilter(this);
    }

    QPointer<Ring> ring_;
};

} // namespace

void install()
{
    makeApplicationHelperOnce("corvaneFocusRing",
                              [](QObject *application) { return new Follower(application); });
}

} // namespace corvane::FocusRing
