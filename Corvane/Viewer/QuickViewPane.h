#pragma once

// Quick view: the pane the main window shows in place of the unfocused side while the application model's
// quickViewActive is on, previewing the file under the cursor of the focused pane. A header ("Quick view",
// and a close button that turns quick view off) over the body, which is, in this order: the advice that
// only files on this computer are previewed, while the focused pane shows a server or the inside of an
// archive; "Put the cursor on a file." while the cursor is on no plain file (the parent row, a folder, a
// link) or its path cannot be formed; else the preview of the file (QuickPreview).
//
// The pane follows the focused side, its current tab and every change of that tab, and only while it is
// shown: a hidden pane lets go of its preview and reads nothing. A change that leaves the cursor on the same
// file keeps the running preview. At least 320 wide. GUI thread only.

#include <QMetaObject>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace corvane {

class PaneModel;
class PaneSides;
class QuickPreview;

class QuickViewPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumPaneWidth = 320;

    // What the body shows for a pane: a sentence, or the preview of the file at `path`.
    struct Body {
        enum class Kind { localOnly, noFile, preview };
        Kind kind = Kind::noFile;
        QString path; // the file's full path, for a preview
        friend bool operator==(const Body &, const Body &) = default;
    };
    static Body bodyFor(const PaneModel &pane);
    static QString sentence(Body::Kind kind);

    // Follows `sides`, which must outlive the pane; the close button calls `close` (turns quick view off).
    QuickViewPane(PaneSides &sides, std::function<void()> close, QWidget *parent = nullptr);
    ~QuickViewPane() override;

    const Body &body() const { return body_; }
    QToolButton *closeButton() const { return close_; }
    QLabel *sentenceLabel() const { return sentence_; }
    QuickPreview *preview() const { return preview_; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void followFocusedPane();
    void refresh();

    PaneSides &sides_;
    std::function<void()> closeQuickView_;
    QMetaObject::Connection paneConnection_;
    Body body_;
    QToolButton *close_ = nullptr;
    QStackedWidget *pages_ = nullptr;
    QLabel *sentence_ = nullptr;
    QuickPreview *preview_ = nullptr;
};

} // namespace corvane
