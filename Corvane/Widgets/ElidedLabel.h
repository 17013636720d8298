#pragma once

// A one-line label that shortens its text with an ellipsis where it does not fit, instead of growing: at its
// end, its middle or its start, as it is made. Plain text only. GUI thread only.

#include <QLabel>
#include <QString>

namespace corvane {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget *parent = nullptr);

    // The whole text; the label shows as much of it as its width allows.
    void setFullText(const QString &text);
    const QString &fullText() const { return full_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();

    Qt::TextElideMode mode_;
    QString full_;
};

} // namespace corvane
