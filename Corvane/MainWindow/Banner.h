#pragma once

// A message across the top of the main window's column: an icon, the text and a "Dismiss" link. A warning
// shows an orange warning sign, information a grey information sign; the text, the fill and the button are
// the same for both. The text is shown verbatim (plain text, never rich text), can be selected and copied,
// and wraps onto further lines with the icon staying beside the first. The banner shows while it has a text
// and hides when the text is cleared; "Dismiss" only reports that it was pressed, the owner clears the
// message. For assistive technology the banner is one static-text element named by its text, whose one
// action dismisses it. GUI thread only.

#include <QFrame>

#include <optional>

class QLabel;
class QPushButton;

namespace corvane {

class Banner : public QFrame {
    Q_OBJECT
public:
    enum class Style { information, warning };

    explicit Banner(Style style, QWidget *parent = nullptr);

    Style style() const { return style_; }
    // Shows `text`, or hides the banner for none.
    void setText(const std::optional<QString> &text);
    QString text() const;
    QPushButton *dismissButton() const { return dismiss_; }
    QLabel *icon() const { return icon_; }

signals:
    void dismissed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void drawIcon();

    Style style_;
    QLabel *icon_;
    QLabel *label_;
    QPushButton *dismiss_;
};

} // namespace corvane
