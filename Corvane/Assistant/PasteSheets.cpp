/*
 * Reads pasted text with the assistant in the background and hands the findings to the caller as
 * the dialog closes. PasteSheet owns the window and the running request; the two sheets built on
 * it supply their words and a reader. A reader runs off the GUI thread, keeps what the text bears
 * out, throws nothingFound() when nothing is left, and otherwise returns a Handover. start() calls
 * that on the GUI thread and then accepts the dialog, while done() withdraws whatever request is
 * still open.
 */
#include "Corvane/Assistant/PasteSheets.h"

#include "Corvane/Shared/CountWords.h"
#include "Corvane/Widgets/BusyIndicator.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace corvane {

// The assistant must not be null: the request passes it to the reader by reference without a
// check.
PasteSheet::PasteSheet(std::shared_ptr<const TextAssistant> assistant, const Texts &texts, Reader reader,
                       QWidget *parent)
    : QDialog(parent), assistant_(std::move(assistant)), reader_(std::move(reader))
{
    setWindowTitle(texts.title);
    setWindowModality(Qt::WindowModal);
    setFixedWidth(texts.width);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto *title = new QLabel(texts.title, this);
    styleAsHeadline(title);
    column->addWidget(title);

    auto *help = new QLabel(texts.help, this);
    help->setWordWrap(true);
    styleAsCaption(help);
    column->addWidget(help);

    editor_ = new QPlainTextEdit(this);
    editor_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    editor_->setMinimumHeight(texts.editorHeight);
    editor_->setAccessibleName(texts.editorLabel);
    // Tab moves on to the buttons and does not insert a tab character, so the keyboard can leave
    // the editor.
    editor_->setTabChangesFocus(true);
    column->addWidget(editor_, 1);

    // A widget of its own, so the symbol and the text hide together and message() can tell from
    // one flag whether there is a message.
    messageRow_ = new QWidget(this);
    auto *messageLayout = new QHBoxLayout(messageRow_);
    messageLayout->setContentsMargins(0, 0, 0, 0);
    messageLayout->setSpacing(4);
    auto *symbol = new QLabel(messageRow_);
    symbol->setPixmap(QIcon::fromTheme(QStringLiteral("dialog-warning-symbolic"),
                                       style()->standardIcon(QStyle::SP_MessageBoxWarning))
                          .pixmap(14, 14));
    messageLayout->addWidget(symbol, 0, Qt::AlignTop);
    messageText_ = new QLabel(messageRow_);
    messageText_->setWordWrap(true);
    messageText_->setTextFormat(Qt::PlainText);
    styleAsCaption(messageText_);
    // Must come after styleAsCaption(): both set the text colour, and the later call wins. The
    // smaller caption font stays.
    styleAsFailure(messageText_);
    messageLayout->addWidget(messageText_, 1);
    messageRow_->hide();
    column->addWidget(messageRow_);

    auto *buttons = new QHBoxLayout;
    spinner_ = new BusyIndicator(this);
    spinner_->setFixedSize(16, 16);
    spinner_->hide();
    buttons->addWidget(spinner_);
    buttons->addStretch(1);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    // Keeps Cancel from becoming the default button when it has the focus, so Return there does
    // not press it.
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    startButton_ = new QPushButton(texts.startTitle, this);
    startButton_->setDefault(true);
    buttons->addWidget(startButton_);
    column->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(startButton_, &QPushButton::clicked, this, [this] { start(); });
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] { updateState(); });
    updateState();
}

QString PasteSheet::message() const
{
    return messageRow_->isHidden() ? QString() : messageText_->text();
}

void PasteSheet::start()
{
    const QString text = editor_->toPlainText();
    // Trimming serves the blank test alone; the reader gets the text exactly as it was pasted. The
    // working_ test allows one reading at a time.
    if (working_ || text.trimmed().isEmpty())
        return;
    working_ = true;
    // Removes the last attempt's failure, so it does not stand beside the spinner of the new one.
    messageRow_->hide();
    updateState();
    const std::int64_t ticket = generation_.advance();
    // The reader, the assistant and the text are copied into the work, which therefore touches no
    // widget and can outlast the sheet.
    work_ = runAssistantRequest(
        this,
        [reader = reader_, assistant = assistant_, text = text.toStdString()](std::stop_token stop) {
            return reader(*assistant, text, std::move(stop));
        },
        [this, ticket](AssistantResult<Handover> result) {
            // An answer for a sheet that was closed or hidden is dropped before its Handover is
            // called, so cancelling changes nothing at the caller.
            if (!generation_.isCurrent(ticket) || !isVisible())
                return;
            working_ = false;
            if (auto *handover = std::get_if<Handover>(&result)) {
                // Called before accept(), so the caller has the findings by the time the dialog
                // reports that it was accepted. An empty string means there is nothing to
                // announce.
                const QString announcement = (*handover)();
                if (!announcement.isEmpty())
                    postAccessibilityAnnouncement(messageText_, announcement);
                accept();
                return;
            }
            // After a failure the sheet stays open with its text, and updateState() enables the
            // button for another try.
            showMessage(std::get<QString>(result));
            updateState();
        });
}

void PasteSheet::done(int result)
{
    // Whatever closes the sheet stops its reading; a late answer finds a stale ticket.
    work_.requestStop();
    // Advanced before QDialog::done() hides the sheet and emits its signals, so a slot that runs
    // then finds the request already withdrawn.
    generation_.advance();
    working_ = false;
    QDialog::done(result);
}

void PasteSheet::showMessage(const QString &text)
{
    messageText_->setText(text);
    // The row is shown before the announcement, so the label is visible when its name change is
    // reported.
    messageRow_->show();
    postAccessibilityAnnouncement(messageText_, text);
}

void PasteSheet::updateState()
{
    // The same two conditions that start() tests, so the button is enabled just when a press would
    // do something.
    startButton_->setEnabled(!working_ && !editor_->toPlainText().trimmed().isEmpty());
    spinner_->setVisible(working_);
}

// Supplies the reader for a single connection. The callback is captured by the reader and copied
// again into each Handover, so it may be called after this constructor's arguments are gone.
ConnectionPasteSheet::ConnectionPasteSheet(std::shared_ptr<const TextAssistant> assistant, Apply apply,
                                           QWidget *parent)
    : PasteSheet(
          std::move(assistant),
          {tr("Fill in from text"),
           tr("Paste the mail or note your hosting provider sent. The model on this computer reads it; "
              "nothing is "
              "sent "
              "anywhere. Only what appears in the text is used, and nothing is saved until you choose Save."),
           tr("Text to read the connection from"), tr("Fill"), 460, 180},
          [apply = std::move(apply)](const TextAssistant &assistant, const std::string &text,
                                     std::stop_token stop) -> Handover {
              // The pasted text is used twice, as the model's input and as the measure for what it
              // returned. One remaining value is enough to go on: a draft with just a port passes,
              // while one with just a name throws, and the user reads the sentence for
              // nothingFound().
              const ConnectionDraft checked =
                  assistant.draftConnection(text, std::move(stop)).keepingValuesFoundIn(text);
              // A name the model suggested is no reading of the text.
              if (!checked.transferProtocol && !checked.host && !checked.port && !checked.username &&
                  !checked.password && !checked.remotePath)
                  throw TextAssistantError::nothingFound();
              // Captured by value, because this runs later on the GUI thread when the reader's
              // locals no longer exist. The empty string it returns makes start() announce
              // nothing.
              return [apply, checked] {
                  apply(checked);
                  return QString();
              };
          },
          parent)
{}

// Supplies the reader for a list of servers. It imports nothing itself: `found` receives a preview
// of new profiles.
ServersPasteSheet::ServersPasteSheet(std::shared_ptr<const TextAssistant> assistant, Found found,
                                     QWidget *parent)
    : PasteSheet(
          std::move(assistant),
          {tr("Import servers from text"),
           tr("Paste a page or a list that describes several servers. The model on this computer reads it; "
              "nothing is "
              "sent anywhere. Only servers whose address appears in the text are offered, and you choose "
              "what to "
              "import. Passwords are not taken."),
           tr("Text to read the servers from"), tr("Find Servers"), 480, 200},
          [found = std::move(found)](const TextAssistant &assistant, const std::string &text,
                                     std::stop_token stop) -> Handover {
              // The model's list is filtered against the same text it was read from, and the steps
              // below see only the drafts that remain.
              const std::vector<ConnectionDraft> offered =
                  ConnectionDraft::keepingServersFoundIn(assistant.findServers(text, std::move(stop)), text);
              if (offered.empty())
                  throw TextAssistantError::nothingFound();
              // Built here on the background thread, which leaves the GUI thread just the call to
              // `found`.
              ProfileImportPreview preview;
              for (const ConnectionDraft &draft : offered)
                  preview.newProfiles.push_back(draft.makeProfile()); // never with a password
              // The preview is moved into the closure. As the lambda is not mutable, `found` gets
              // it as const and the count below still matches what was handed over.
              return [found, preview = std::move(preview)] {
                  found(preview);
                  // Three drafts give a count of 3. Zero cannot come up, since an empty list has
                  // thrown above. start() announces the sentence just before the sheet closes.
                  return CountWords::counted("PasteSheets",
                                             static_cast<std::int64_t>(preview.newProfiles.size()),
                                             "%1 server found. Choose whether to import it.",
                                             "%1 servers found. Choose which to import.");
              };
          },
          parent)
{}

} // namespace corvane
