/*
 * Keeps one top-level window per session id and ties the session's life to it. Showing an id
 * creates its window or raises the open one; the window looks the session up in the controller and
 * shows its content or the closed text. Destroying a window drops its entry from the map here, and
 * its session from the controller if it still had content.
 */
#include "Corvane/Terminal/TerminalWindows.h"

#include "Corvane/Terminal/TerminalController.h"
#include "Corvane/Terminal/TerminalModel.h"
#include "Corvane/Terminal/TerminalWindow.h"
#include "Corvane/Widgets/PromptParts.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace corvane {

// One top-level window: the session's content, or the closed text.
class TerminalWindows::Window : public QWidget {
public:
    Window(TerminalController &terminals, const Uuid &id) : terminals_(terminals), id_(id)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(tr("Terminal"));
        resize(defaultSize);
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
        rebuild();
        // Rebuilds only when this window's own session has left the map; with the closed text
        // already up, content_ is null and nothing happens.
        connect(&terminals, &TerminalController::changed, this, [this](TerminalController::Field field) {
            if (field == TerminalController::Field::sessions && content_ && !terminals_.session(id_))
                rebuild();
        });
    }

    ~Window() override
    {
        // The content goes first (it closes what it shows), then the session leaves the map.
        if (content_) {
            // Deleting empties content_, so a sessions change announced during remove() cannot
            // start a rebuild in a window that is going.
            delete content_;
            terminals_.remove(id_);
        }
    }

private:
    void rebuild()
    {
        // Both pointers are weak: null on the first call, and null again after each delete, so at
        // most one of the two is ever shown.
        delete content_;
        delete closedText_;
        TerminalModel *terminal = terminals_.session(id_);
        if (!terminal) {
            closedText_ =
                PromptParts::label(tr("This terminal has been closed."), PromptParts::TextStyle::body);
            closedText_->setContentsMargins(20, 20, 20, 20);
            closedText_->setAlignment(Qt::AlignCenter);
            layout_->addWidget(closedText_);
            setWindowTitle(tr("Terminal"));
            return;
        }
        content_ = new TerminalWindow(*terminal, this);
        layout_->addWidget(content_);
        setMinimumSize(content_->minimumSize());
        setWindowTitle(content_->windowTitle());
        // Passes on later titles; the connection goes with the content.
        connect(content_, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
    }

    TerminalController &terminals_;
    const Uuid id_;
    QVBoxLayout *layout_ = nullptr;
    QPointer<TerminalWindow> content_;
    QPointer<QLabel> closedText_;
};

TerminalWindows::TerminalWindows(TerminalController &terminals, QObject *parent)
    : QObject(parent), terminals_(terminals)
{}

TerminalWindows::~TerminalWindows()
{
    // Each delete runs the destroyed handler, which erases from windows_; emptying that map first
    // keeps the loop's own copy untouched.
    const auto windows = std::exchange(windows_, {});
    for (const auto &[id, window] : windows)
        delete window.data();
}

void TerminalWindows::show(const Uuid &id)
{
    // A new id gets an empty entry here, filled just below.
    QPointer<Window> &window = windows_[id];
    if (!window) {
        window = new Window(terminals_, id);
        connect(window, &QObject::destroyed, this, [this, id] { windows_.erase(id); });
    }
    window->show();
    window->raise();
    window->activateWindow();
}

QWidget *TerminalWindows::window(const Uuid &id) const
{
    const auto found = windows_.find(id);
    return found == windows_.end() ? nullptr : found->second.data();
}

} // namespace corvane
