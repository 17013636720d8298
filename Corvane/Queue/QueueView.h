#pragma once

// The queue panel that the main window shows, 180 high, in place of its one-line queue strip.
//
// Top to bottom: the header (the hide button when there is a collapse action, "Queue", the active and
// attention counts, and Pause, Resume, Retry failed, Cancel), a divider, and the queue's rows in four
// sections (QueueSections, painted by QueueRowDelegate), or "Nothing queued" while there are none.
//
// The buttons only start the queue model's action and return; the results reach the user through the rows
// (and the main window's banner for the model's notice). Enabled: Pause while a row is active, Resume and
// Cancel while there are rows, Retry failed while a row failed or needs attention.
//
// A row that failed, needs attention or has a reason (a skipped row, one waiting to be retried) has details:
// Enter on it, a double click and its menu's "Show Details" open a popover under it with the row's story
// (QueueRowDetails: file, from, to on which side, cause, next step, attempts), made afresh at each opening
// and dropped when it closes. A failed row (or one that needs attention) with a detail also offers the
// model's explanation when there is an assistant: the assistant is made once, the first time it is asked
// for; the row's explain button opens the same popover beside the button, and the popover then holds the
// model's explanation under the story (its content, given the row's FailureReport). A view without a
// content maker offers no model's explanation.
//
// The keyboard. takeKeyboard() puts it on the list's current row (the first row when none is; section headers
// are passed over), or on the first header button that can be pressed while nothing is queued. Up, Down,
// Page Up, Page Down, Home and End move through the rows, each of which reads as its accessible label; Enter
// opens a row's details where it has them. Tab and Shift+Tab go round the panel's own stops (Hide,
// Pause, Resume, Retry failed, Cancel, the list), passing over buttons that cannot be pressed, so the
// keyboard stays in the panel when the button it is on stops applying. Escape reports keyboardLeft().
//
// GUI thread only.

#include "OnDeviceAssistant/OnDeviceAssistant.h"
#include "TransferCore/Assistant/FailureReport.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QListView;
class QStackedWidget;
class QToolButton;

namespace corvane {

class QueueModel;
class QueueRowDelegate;
class QueueSections;
struct QueueRow;

class QueueView final : public QWidget {
    Q_OBJECT
public:
    using AssistantMaker = std::function<std::unique_ptr<TextAssistant>()>;
    // The content of a row's explanation popover, given the assistant and the row's failure report.
    using ExplanationContent =
        std::function<QWidget *(std::shared_ptr<const TextAssistant>, const FailureReport &)>;
    // FailureExplanationView, the popover of the application.
    static QWidget *explanationView(std::shared_ptr<const TextAssistant> assistant,
                                    const FailureReport &report);

    // The name of a side of a route, given its side key (TransferCore/SideKey.h): "this computer", a saved
    // server's name; empty when it has none.
    using SideName = std::function<QString(const std::string &)>;
    // "this computer" for this computer's key, else none.
    static QString thisComputerOnly(const std::string &sideKey);

    struct Options {
        // Without one the header has no hide button.
        std::function<void()> collapse;
        AssistantMaker makeAssistant = OnDeviceAssistant::makeAssistant;
        ExplanationContent explanation;
        SideName sideName = &QueueView::thisComputerOnly;
    };

    // `queue` must outlive the view.
    QueueView(QueueModel &queue, Options options, QWidget *parent = nullptr);
    // The view of the application: the on-device assistant, its explanation view, `collapse` behind the
    // hide button, and the sides named by `sideName`.
    QueueView(QueueModel &queue, std::function<void()> collapse, SideName sideName = &thisComputerOnly,
              QWidget *parent = nullptr);
    ~QueueView() override;

    // The assistant, made on the first call; null when there is none.
    TextAssistant *assistant();
    // Whether the row offers the model's explanation: an assistant, a detail, and a failed or attention
    // state.
    bool offersExplanation(const QueueRow &row);
    // Whether the row has details: it failed, needs attention or has a reason.
    static bool hasDetails(const QueueRow &row);
    // Where the popover of a row's details opens: under the row, or beside its explain button.
    enum class DetailsAt { row, explainButton };
    // Opens the details popover of the list's row `row` (with the model's explanation where it is offered).
    void showDetails(int row, DetailsAt at = DetailsAt::row);
    // The open popover, or null.
    QWidget *explanationPopover() const { return popover_; }

    QToolButton *hideButton() const { return hide_; }
    QLabel *activeLabel() const { return active_; }
    QLabel *attentionLabel() const { return attention_; }
    QToolButton *pauseButton() const { return pause_; }
    QToolButton *resumeButton() const { return resume_; }
    QToolButton *retryButton() const { return retry_; }
    QToolButton *cancelButton() const { return cancel_; }
    QListView *list() const { return list_; }
    QLabel *emptyLabel() const { return empty_; }
    QueueSections &sections() const { return *sections_; }
    QueueRowDelegate &delegate() const { return *delegate_; }

    // Whether the keyboard is in the panel.
    bool hasKeyboard() const;
    // Puts the keyboard in the panel (see above).
    void takeKeyboard();

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // Escape was pressed in the panel: the keyboard should go back to where it came from.
    void keyboardLeft();

protected:
    void changeEvent(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *makeHeader();
    void showRowMenu(const QPoint &at);
    // Places the popover beside `anchor` (global), on its trailing side or, where the screen ends, its
    // leading side; under it when `below`.
    void placePopover(QWidget &popover, const QRect &anchor, bool below) const;
    void drawHeader();
    // The panel's stops for Tab in their order, whether or not they can take the keyboard now.
    std::vector<QWidget *> keyboardStops() const;

    QueueModel &queue_;
    Options options_;
    std::optional<std::shared_ptr<TextAssistant>> assistant_;
    QueueSections *sections_;
    QueueRowDelegate *delegate_;
    QToolButton *hide_ = nullptr;
    QLabel *active_ = nullptr;
    QLabel *attentionIcon_ = nullptr;
    QLabel *attention_ = nullptr;
    QToolButton *pause_ = nullptr;
    QToolButton *resume_ = nullptr;
    QToolButton *retry_ = nullptr;
    QToolButton *cancel_ = nullptr;
    QStackedWidget *body_ = nullptr;
    QListView *list_ = nullptr;
    QLabel *empty_ = nullptr;
    QPointer<QWidget> popover_;
};

} // namespace corvane
