#pragma once

// The viewer's picture page: the picture fitted to the page's width (at most maxPictureWidth, never
// enlarged) in a scroll area, and below it, once read, the text in the picture with "Copy". Refits when the
// page changes size.

#include <QImage>
#include <QWidget>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace corvane {

class ViewerPicturePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxPictureWidth = 780;
    static constexpr int recognizedTextHeight = 120;

    // `name`: the file's name, for the picture's accessible name.
    explicit ViewerPicturePage(const QString &name, QWidget *parent = nullptr);

    // Shows `image` fitted; none or a null picture clears the page.
    void showPicture(const std::optional<QImage> &image);
    // Shows the text read in the picture; "Copy" puts it on the clipboard.
    void showRecognizedText(const QString &text);

    QScrollArea *pictureArea() const { return pictureArea_; }
    QLabel *picture() const { return picture_; }
    QWidget *recognizedPanel() const { return recognizedPanel_; }
    QPlainTextEdit *recognizedView() const { return recognizedView_; }
    QPushButton *copyButton() const { return copy_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fit();

    std::optional<QImage> image_;
    QScrollArea *pictureArea_ = nullptr;
    QLabel *picture_ = nullptr;
    QWidget *recognizedPanel_ = nullptr;
    QPlainTextEdit *recognizedView_ = nullptr;
    QPushButton *copy_ = nullptr;
};

} // namespace corvane
