#pragma once

// The sheet in which the user reads one file with a ViewerModel, 820 by 620:
//
// - the title row: the name (shortened in its middle), the "View" switch ("Text", "Hex" and, for a picture,
//   "Image"; 220 wide with the picture, else 160) and, in text mode only, the "Encoding" menu (160 wide);
// - the find row: the "Find" field ("Find in this file"; Return finds) and "Find Next" (disabled while the
//   term is empty);
// - the model's note in orange and its search note in grey, each only while set;
// - the content: a spinner while the model loads; the picture fitted (at most 780 wide) in a scroll area,
//   with the recognised text and "Copy" below it once read; the hex rows; or else the text, read-only;
// - the bottom row: the position line, "Recognize Text" while a picture shows, then "Start", "Back",
//   "Forward", "End" and "Close" (Escape), each disabled where its move is impossible.
//
// Keys on the content (only Shift, Control, Alt and Meta count; with none held): Space and Page Down page
// forward; Page Up, Backspace and Delete page back; Home and End go to the start and the end; F3 and "n" find
// the next match; F7 and "/" move to the find field; "1" shows the text, "4" and "h" the hex, "i" the
// picture. Ctrl+F alone moves to the find field. These keys are taken even when they change nothing; any
// other key goes on to the content. Keys typed in the find field stay there. The content takes the focus
// when the sheet shows and again at about 100, 400 and 1,000 ms.
//
// Showing the sheet starts the model; closing it however it closes stops the find still running. Nothing
// here reads the file: everything goes through the model, and every problem shows in its notes. GUI thread
// only.

#include "Corvane/Viewer/ViewerModel.h"
#include "Corvane/Viewer/ViewerPicturePage.h"

#include <QDialog>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace corvane {

class BusyIndicator;
class ImageTextReader;
class ElidedLabel;
class HexLinesView;
class ViewerBottomRow;

class ViewerSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize fixedSize{820, 620};
    static constexpr int maxPictureWidth = ViewerPicturePage::maxPictureWidth;
    // The widths of the "View" switch with and without the picture segment, and of the "Encoding" menu.
    static constexpr int wideSwitchWidth = 220;
    static constexpr int narrowSwitchWidth = 160;
    static constexpr int encodingWidth = 160;
    // When the content takes the focus again after the sheet shows, in milliseconds from the showing.
    static constexpr std::array<int, 3> refocusTimes{100, 400, 1000};

    struct EncodingChoice {
        const char *title;
        ViewerModel::Encoding encoding;
    };
    static constexpr std::array<EncodingChoice, 5> encodings{{
        {"UTF-8", ViewerModel::Encoding::utf8},
        {"UTF-16", ViewerModel::Encoding::utf16},
        {"ISO Latin 1", ViewerModel::Encoding::isoLatin1},
        {"Windows 1250", ViewerModel::Encoding::windows1250},
        {"Mac Roman", ViewerModel::Encoding::macRoman},
    }};

    // What a key on the content does.
    enum class KeyAction {
        nextPage,
        previousPage,
        goToStart,
        goToEnd,
        findNext,
        focusFind,
        showText,
        showHex,
        showImage,
    };
    // The action of a key press on the content, none for a key passed on. `text` is what the key produces.
    static std::optional<KeyAction> keyAction(int key, Qt::KeyboardModifiers modifiers, const QString &text);

    // Where the keyboard is: in the content, in the find field, or elsewhere.
    enum class Focus { content, find, other };

    // Makes the reader that "Recognize Text" hands the model; by default the on-device one.
    using ReaderFactory = std::function<std::shared_ptr<const ImageTextReader>()>;
    static ReaderFactory onDeviceReader();

    explicit ViewerSheet(std::shared_ptr<ViewerModel> model, QWidget *parent = nullptr)
        : ViewerSheet(std::move(model), onDeviceReader(), parent)
    {}
    ViewerSheet(std::shared_ptr<ViewerModel> model, ReaderFactory makeReader, QWidget *parent = nullptr);
    ~ViewerSheet() override;

    ViewerModel &model() const { return *model_; }
    Focus focus() const;
    // How many of the refocus steps after the showing are still to come (tests wait for none).
    int pendingRefocuses() const { return pendingRefocuses_; }

    // The parts tests drive and look at.
    ElidedLabel *nameLabel() const { return name_; }
    QWidget *modeSwitch() const { return modeSwitch_; }
    QAbstractButton *modeButton(ViewerModel::Mode mode) const;
    QComboBox *encodingMenu() const { return encodingMenu_; }
    QLineEdit *findField() const { return findField_; }
    QPushButton *findNextButton() const { return findNext_; }
    QLabel *noteLabel() const { return note_; }
    QLabel *searchNoteLabel() const { return searchNote_; }
    QStackedWidget *content() const { return content_; }
    BusyIndicator *loadingIndicator() const { return loadingIndicator_; }
    QPlainTextEdit *textView() const { return textView_; }
    HexLinesView *hexView() const { return hexView_; }
    ViewerPicturePage *picturePage() const { return picturePage_; }
    ViewerBottomRow *bottomRow() const { return bottomRow_; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeTitleRow();
    QWidget *makeFindRow();
    QWidget *makeContent();
    QWidget *makeBottomRow();

    void perform(KeyAction action);
    void focusContent();
    void focusFind();
    // Scrolls the text and the hex rows to the end of the window shown.
    void showWindowEnd();
    QWidget *contentFocusWidget() const;
    void takeKeysOf(QWidget *widget);

    void follow(ViewerModel::Field field);
    void updateMode();
    void updateContent();

    std::shared_ptr<ViewerModel> model_;
    ReaderFactory makeReader_;
    bool started_ = false;
    int pendingRefocuses_ = 0;

    ElidedLabel *name_ = nullptr;
    QWidget *modeSwitch_ = nullptr;
    QButtonGroup *modes_ = nullptr;
    QWidget *encodingGroup_ = nullptr;
    QComboBox *encodingMenu_ = nullptr;
    QLineEdit *findField_ = nullptr;
    QPushButton *findNext_ = nullptr;
    QLabel *note_ = nullptr;
    QLabel *searchNote_ = nullptr;
    QStackedWidget *content_ = nullptr;
    QWidget *loadingPage_ = nullptr;
    BusyIndicator *loadingIndicator_ = nullptr;
    QPlainTextEdit *textView_ = nullptr;
    HexLinesView *hexView_ = nullptr;
    ViewerPicturePage *picturePage_ = nullptr;
    ViewerBottomRow *bottomRow_ = nullptr;
};

} // namespace corvane
