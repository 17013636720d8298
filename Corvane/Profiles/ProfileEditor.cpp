/*
 * Shows a sheet that edits a private copy of one connection profile, and can test or save that
 * copy without touching the caller's. A control's handler writes its value into the copy and calls
 * the one redraw routine, which validates the copy and derives pickers, visible rows, hints and
 * button states from it; a shared flag keeps that redraw from being taken for user input. Testing
 * and saving go out through two callbacks that return futures. Two counters, one for closings and
 * one for test runs, let a late answer be recognised and dropped.
 */
#include "Corvane/Profiles/ProfileEditor.h"

#include "Corvane/Assistant/AssistantSupport.h"
#include "Corvane/Assistant/PasteSheets.h"
#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Profiles/ProtocolLabel.h"
#include "Corvane/Sheets/SheetFocus.h"
#include "Corvane/Threads/Background.h"
#include "Corvane/Widgets/BusyIndicator.h"
#include "Corvane/Widgets/SymbolIcons.h"
#include "TransferCore/Assistant/ConnectionDraft.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <charconv>
#include <map>

namespace corvane {

namespace {

using Error = ConnectionProfile::ValidationError;

// The hint's symbol and its text are both drawn in this colour, so a change here reaches the pair.
const QColor hintOrange(0xd9, 0x6c, 0x00);
const QColor failureRed(0xd7, 0x26, 0x1e);

// Tells a port that merely came with a protocol from one the user typed: selectProtocol replaces
// the first kind and keeps the second. A typed port that happens to equal some protocol's default
// counts as the first kind.
bool isDefaultPortOfAnyProtocol(std::int64_t port)
{
    for (TransferProtocol protocol : allCases<TransferProtocol>())
        if (defaultPort(protocol) == port)
            return true;
    return false;
}

// The port a Port field's digits stand for: 0 for no digits or a number beyond 64 bits.
std::int64_t portValue(const QString &digits)
{
    // The Latin-1 conversion loses nothing, because filterPortText passes only the digits 0 to 9.
    const QByteArray text = digits.toLatin1();
    std::int64_t value = 0;
    const auto [end, failure] = std::from_chars(text.constData(), text.constData() + text.size(), value);
    // Overflow, empty input and trailing characters all end in 0. "0022" gives 22, "" gives 0, and
    // the twenty digits "99999999999999999999" exceed the 64-bit maximum of 9223372036854775807
    // and give 0 too. The result is not limited to the port range here; validation of the profile
    // judges that.
    return failure == std::errc() && end == text.constData() + text.size() ? value : 0;
}

// For a private key the secret is the key's passphrase, for a password it is the password itself;
// both share one input field. The other methods show no secret rows at all.
bool takesSecret(AuthMethod method)
{
    return method == AuthMethod::password || method == AuthMethod::privateKey;
}

// A path on one line, cut at its head when it does not fit; the whole path is the tooltip.
class PathLabel : public QLabel {
public:
    explicit PathLabel(QWidget *parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        // The ignored horizontal policy keeps a long path from widening the row, and keeps the
        // text set by elide() from asking for a new width and so causing another resize.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(60);
    }

    // `path` in the primary colour, or `placeholder` in the secondary colour when there is none.
    void showPath(const std::optional<std::string> &path, const QString &placeholder)
    {
        // An empty path counts as no path, so the placeholder appears instead of a blank label.
        const bool set = path.has_value() && !path->empty();
        full_ = set ? QString::fromStdString(*path) : placeholder;
        setToolTip(set ? full_ : QString());
        // Both colours come from a fresh default palette and not from the label's own, whose text
        // colour an earlier call may already have turned into the placeholder's.
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, set ? QPalette().color(QPalette::WindowText)
                                                   : QPalette().color(QPalette::PlaceholderText));
        setPalette(colours);
        elide();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // The text was cut for the old width, so each resize cuts it anew from the whole path.
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide()
    {
        // The cut always starts from full_. Starting from the label's current text would lose
        // characters for good the first time the window was narrow. The lower bound of 60 pixels
        // leaves something readable even before the layout has given the label its width.
        setText(fontMetrics().elidedText(full_, Qt::ElideLeft, std::max(width(), minimumWidth())));
    }

    // The uncut path or placeholder; text() holds only what fitted.
    QString full_;
};

// The text is plain, so characters such as < in a translation show as themselves and are not read
// as markup.
QLabel *makeNote(const QString &text, QWidget *parent)
{
    auto *note = new QLabel(text, parent);
    note->setWordWrap(true);
    note->setTextFormat(Qt::PlainText);
    styleAsCaption(note);
    return note;
}

// A caption led by a small symbol that sits on its first line.
QWidget *withSymbol(const QPixmap &symbol, QLabel *text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    auto *mark = new QLabel(row);
    mark->setPixmap(symbol);
    // A pixmap's height is in device pixels, while margins are in logical ones. A symbol 24 pixels
    // high at ratio 2 has a side of 12; beside a font 16 high it gets a top margin of (16 - 12) /
    // 2 = 2. A symbol taller than the font gets 0 instead of a negative margin.
    const int side = qRound(symbol.height() / symbol.devicePixelRatio());
    mark->setContentsMargins(0, std::max(0, (text->fontMetrics().height() - side) / 2), 0, 0);
    line->addWidget(mark, 0, Qt::AlignTop);
    // The row takes ownership of the label, so callers may pass one without a parent. From here on
    // it is the returned row that must be shown or hidden; hiding the label alone would leave the
    // symbol standing.
    text->setParent(row);
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    line->addWidget(text, 1);
    return row;
}

// Push buttons inside a dialog are auto-default unless told otherwise, and a focused one would
// then take the Return key. Turning that off leaves Return to Save, which buildButtons makes the
// explicit default.
QPushButton *makeButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setAutoDefault(false);
    return button;
}

// A file's path and the button that chooses it.
QWidget *pathRow(QWidget *parent, QLabel **label, QPushButton **choose)
{
    // The returned row is the widget a FormGrid knows, not the label or the button. refresh() gets
    // back to it through the button's parentWidget(), and casts the label to PathLabel, so the
    // label made here must stay of that class.
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    *label = new PathLabel(row);
    line->addWidget(*label, 1);
    *choose = makeButton(ProfileEditor::tr("Choose…"), row);
    line->addWidget(*choose);
    return row;
}

// A chooser of one existing file titled `title`, modal over `parent`; `chosen` gets its path unless the user
// cancels. With a `folder`, it starts there and shows hidden files.
void chooseFile(QWidget *parent, const QString &title, std::function<void(const std::string &path)> chosen,
                std::optional<QString> folder = std::nullopt)
{
    auto *dialog = new QFileDialog(parent, title);
    if (folder) {
        dialog->setDirectory(*folder);
        // The flag is added to the dialog's present filter; setting it alone would drop files and
        // folders from the listing.
        dialog->setFilter(dialog->filter() | QDir::Hidden);
    }
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // fileSelected comes only when a file is accepted, so a cancel needs no handling. With the
    // parent as context, the connection ends when the parent goes, and the callback cannot reach a
    // destroyed editor.
    QObject::connect(dialog, &QFileDialog::fileSelected, parent,
                     [chosen = std::move(chosen)](const QString &file) {
                         if (!file.isEmpty())
                             chosen(file.toStdString());
                     });
    // Returns at once; the choice arrives later through the signal, and the dialog deletes itself
    // after closing.
    dialog->open();
}

} // namespace

// A section's rows: labels in the first column, fields in the second, and rows without a label across both.
// A hidden row takes no room. (QFormLayout loses the height of wrapped rows that it hides and shows again.)
class FormGrid {
public:
    // The grid belongs to the box it is installed on; this class holds a plain pointer to it. The
    // second column takes the spare width, so labels stay as narrow as they can.
    explicit FormGrid(QGroupBox *box) : grid_(new QGridLayout(box))
    {
        grid_->setColumnStretch(1, 1);
        grid_->setHorizontalSpacing(12);
        grid_->setVerticalSpacing(6);
    }

    // A labelled row; an empty label leaves the first column blank (a hint under its field).
    void addRow(const QString &label, QWidget *field, Qt::Alignment alignment = {})
    {
        // The next grid row is the number of rows recorded so far. Both addRow overloads must
        // therefore record exactly one entry for each row they place, or later rows would land on
        // top of one another.
        const int row = static_cast<int>(rows_.size());
        QLabel *text = nullptr;
        if (!label.isEmpty()) {
            text = new QLabel(label, grid_->parentWidget());
            text->setTextFormat(Qt::PlainText);
            text->setBuddy(field);
            grid_->addWidget(text, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        }
        // Without an alignment the field fills its cell; the fixed-width port field passes left
        // alignment so that it is not centred in the wide column.
        grid_->addWidget(field, row, 1, alignment);
        rows_.push_back({text, field});
    }
    // A row across both columns.
    void addRow(QWidget *spanning)
    {
        grid_->addWidget(spanning, static_cast<int>(rows_.size()), 0, 1, 2);
        rows_.push_back({nullptr, spanning});
    }

    // Hides label and field together. Hiding the field directly would leave its label behind, and
    // the row would keep the label's height.
    void setRowVisible(QWidget *field, bool visible)
    {
        const Row &row = rowOf(field);
        if (row.label)
            row.label->setVisible(visible);
        row.field->setVisible(visible);
    }
    bool isRowVisible(QWidget *field) const { return !rowOf(field).field->isHidden(); }
    // Gives null for a row added without a label, so a caller that sets the label's text must know
    // that the row has one.
    QLabel *labelForField(QWidget *field) const { return rowOf(field).label; }

    std::vector<QLabel *> labels() const
    {
        std::vector<QLabel *> labels;
        for (const Row &row : rows_)
            if (row.label)
                labels.push_back(row.label);
        return labels;
    }

private:
    struct Row {
        QLabel *label; // none for a row across both columns or under a field
        QWidget *field;
    };

    // The field must be the very widget passed to addRow: the result of the search is dereferenced
    // unchecked. For a path row that is the row widget, not the button inside it.
    const Row &rowOf(QWidget *field) const { return *std::ranges::find(rows_, field, &Row::field); }

    QGridLayout *grid_;
    std::vector<Row> rows_;
};

namespace {

// Each section is a form of its own; one label width for all keeps their fields in one column.
void alignLabelColumns(const std::map<ProfileEditor::Section, std::unique_ptr<FormGrid>> &forms)
{
    // Hidden rows are measured as well, so the columns do not shift when a row appears later.
    // Label widths of 40, 90 and 60 all become a minimum of 90. It has to run once all sections
    // are built, since a label added afterwards would not be counted.
    std::vector<QLabel *> labels;
    for (const auto &[section, form] : forms)
        std::ranges::copy(form->labels(), std::back_inserter(labels));
    int width = 0;
    for (QLabel *label : labels)
        width = std::max(width, label->sizeHint().width());
    for (QLabel *label : labels)
        label->setMinimumWidth(width);
}

} // namespace

// The boxes and forms maps hold the same keys, filled together by addSection. The widgets belong
// to the Qt parent tree; the map owns only the FormGrid objects that describe them.
struct ProfileEditor::Sections {
    QWidget *content = nullptr;   // what the form scrolls
    QVBoxLayout *stack = nullptr; // the sections, one below the other
    std::map<Section, QGroupBox *> boxes;
    std::map<Section, std::unique_ptr<FormGrid>> forms;
    QLabel *secretNote = nullptr;
    QLabel *scpCommandsNote = nullptr;  // what SCP runs, and that it needs it
    QLabel *sftpCommandsNote = nullptr; // what the permission adds to SFTP
};

// One row per validation error that has a hint, in the form that holds its field.
struct ProfileEditor::Hints {
    struct Row {
        QWidget *widget;
        QLabel *text;
        // Kept so that refresh() can hide the row through the grid that placed it.
        FormGrid *form;
    };
    std::vector<std::pair<Error, Row>> rows; // in the form's order
};

ProfileEditor::ProfileEditor(ConnectionProfile profile, const std::vector<ConnectionProfile> &savedProfiles,
                             Save onSave, Test onTest, QWidget *parent,
                             std::shared_ptr<const TextAssistant> assistant)
    : QDialog(parent), profile_(std::move(profile)), onSave_(std::move(onSave)), onTest_(std::move(onTest)),
      assistant_(std::move(assistant)), sections_(std::make_unique<Sections>()),
      hints_(std::make_unique<Hints>())
{
    // The candidates for a jump host: the profile itself is left out by its id, which still works
    // after a rename, and so is each server whose protocol does not run over SSH.
    for (const ConnectionProfile &saved : savedProfiles)
        if (saved.id() != profile_.id() && usesSSH(saved.endpoint.transferProtocol))
            otherServers_.push_back(saved);
    // Without an assistant from the caller the shared one is used. The result may still be null,
    // and buildButtons then hides the button that needs it.
    if (!assistant_)
        assistant_ = lazyAssistantState().get();

    setWindowTitle(QString::fromStdString(profile_.name));
    setWindowModality(Qt::WindowModal);
    // The size stays fixed whatever rows are shown, so a longer form scrolls instead of growing
    // the window.
    setFixedSize(520, 620);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The order matters. Both build steps append to the column made above, so the form and its
    // notices come before the buttons. loadControls() needs the fields to exist, and refresh()
    // touches widgets from both steps.
    buildForm();
    buildButtons();
    loadControls();
    refresh();
    SheetFocus::focusOnShow(*this); // the caret starts in the name
}

// Closing goes through done(), which already cancels the test and clears testing_. This covers an
// editor that is destroyed while still open, for example along with its parent.
ProfileEditor::~ProfileEditor()
{
    if (testing_)
        test_.cancel();
}

// Returns without waiting for the user. The editor deletes itself once closed, so a caller that
// keeps the pointer must be ready for it to go, for instance by holding a QPointer.
ProfileEditor *ProfileEditor::present(QWidget *parent, ConnectionProfile profile,
                                      const std::vector<ConnectionProfile> &savedProfiles, Save onSave,
                                      Test onTest)
{
    auto *editor =
        new ProfileEditor(std::move(profile), savedProfiles, std::move(onSave), std::move(onTest), parent);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->open();
    return editor;
}

// The new random id sets the profile apart from the saved ones, so the constructor's search for
// other servers leaves none out. The name, host and user name start empty for the user to fill in;
// an empty remote folder stands for the home folder on the server.
ConnectionProfile ProfileEditor::newProfile()
{
    return ConnectionProfile(
        {.id = Uuid::random(),
         .name = {},
         .endpoint = {.host = {}, .port = 22, .transferProtocol = TransferProtocol::sftp},
         .username = {},
         .remotePath = {}});
}

ProfileEditor::Save ProfileEditor::savingThrough(ProfilesModel &model)
{
    // The answer has three forms: none means stored, a text is the failure to show, and an empty
    // text is a failure without a message. The weak pointer lets the callback outlive the model. A
    // default-constructed QFuture counts as cancelled, so a model that has gone leads into the
    // cancel branch of saveAndClose and not into a wait without end.
    return [model = QPointer<ProfilesModel>(&model)](const ConnectionProfile &profile,
                                                     std::optional<std::string> secret) {
        if (!model)
            return QFuture<std::optional<QString>>();
        return model->save(profile, std::move(secret))
            .then(model.data(), [model](bool stored) -> std::optional<QString> {
                if (stored)
                    return std::nullopt;
                return model ? model->message().value_or(QString()) : QString();
            });
    };
}

ProfileEditor::Test ProfileEditor::testingThrough(ConnectionModel &model)
{
    // If the model has gone, the cancelled future makes runTest end the test without a result
    // line.
    return [model = QPointer<ConnectionModel>(&model)](const ConnectionProfile &profile,
                                                       std::optional<std::string> secret) {
        if (!model)
            return QFuture<QString>();
        return model->testConnection(profile, std::move(secret));
    };
}

void ProfileEditor::buildForm()
{
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the scroll area, so the notes wrap to it, and the
    // horizontal bar can stay off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sections_->content = new QWidget(scroll);
    sections_->stack = new QVBoxLayout(sections_->content);
    sections_->stack->setContentsMargins(16, 12, 16, 12);
    sections_->stack->setSpacing(12);
    scroll->setWidget(sections_->content);
    // The cast holds because the constructor installs a QVBoxLayout; addWidget with a stretch
    // factor is not part of plain QLayout.
    static_cast<QVBoxLayout *>(layout())->addWidget(scroll, 1);

    buildServerSection();
    buildSignInSection();
    buildRouteAndCommandSections();
    buildFolderAndCertificateSections();
    buildPlainFTPSection();
    // Takes up the spare height, so the sections stay at the top when the protocol hides some of
    // them.
    sections_->stack->addStretch(1);
    alignLabelColumns(sections_->forms);
    buildNotices();
}

// Call once for each section. A second call with the same key would destroy the first FormGrid,
// while the hints still hold pointers to it. The returned pointer remains owned by the map.
FormGrid *ProfileEditor::addSection(Section which, const QString &header)
{
    auto *box = new QGroupBox(header, sections_->content);
    sections_->boxes[which] = box;
    sections_->forms[which] = std::make_unique<FormGrid>(box);
    sections_->stack->addWidget(box);
    return sections_->forms[which].get();
}

// The error must be one that has a validation message, since the message is dereferenced
// unchecked. A hint with underField goes below its field in the second column, otherwise it spans
// both.
void ProfileEditor::addHint(ConnectionProfile::ValidationError error, FormGrid *form, bool underField,
                            bool keepsRoom)
{
    auto *text = new QLabel(tr(validationMessage(error)->data()));
    styleAsCaption(text);
    QPalette orange = text->palette();
    orange.setColor(QPalette::WindowText, hintOrange);
    text->setPalette(orange);
    QWidget *row = withSymbol(SymbolIcons::tinted(QStringLiteral("exclamationmark.circle"), QSize(12, 12),
                                                  devicePixelRatioF(), hintOrange),
                              text, this);
    // For hints that come and go while the user types: the hidden row keeps its space, so the
    // fields below do not jump at each keystroke. The remaining hints give up their space when
    // hidden.
    if (keepsRoom) {
        QSizePolicy policy = row->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        row->setSizePolicy(policy);
    }
    if (underField)
        form->addRow(QString(), row);
    else
        form->addRow(row);
    hints_->rows.push_back({error, {row, text, form}});
}

QLineEdit *ProfileEditor::addLineEdit(FormGrid *form, const QString &label,
                                      std::function<void(std::string)> setter)
{
    auto *edit = new QLineEdit(this);
    form->addRow(label, edit);
    // textChanged also fires for text set by code, which is why the flag is checked before
    // storing. refresh() does not write back to these fields, so the caret stays where the user is
    // typing.
    connect(edit, &QLineEdit::textChanged, this, [this, setter = std::move(setter)](const QString &text) {
        if (refreshing_)
            return;
        setter(text.toStdString());
        refresh();
    });
    return edit;
}

void ProfileEditor::buildServerSection()
{
    // The server.
    FormGrid *server = addSection(Section::server, QString());
    ui_.nameEdit =
        addLineEdit(server, tr("Name"), [this](std::string text) { profile_.name = std::move(text); });
    addHint(Error::emptyName, server, true, true);
    ui_.protocolPicker = new QComboBox(this);
    // The items are added before the signal is connected. The first item added to an empty combo
    // box becomes current and emits currentIndexChanged, which would otherwise write that protocol
    // into the profile and redraw a half-built form.
    for (TransferProtocol protocol : allCases<TransferProtocol>())
        ui_.protocolPicker->addItem(protocolLabel(protocol), static_cast<int>(protocol));
    server->addRow(tr("Protocol"), ui_.protocolPicker);
    connect(ui_.protocolPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!refreshing_ && index >= 0)
            selectProtocol(static_cast<TransferProtocol>(ui_.protocolPicker->itemData(index).toInt()));
    });
    ui_.hostEdit = addLineEdit(server, tr("Host"),
                               [this](std::string text) { profile_.endpoint.host = std::move(text); });
    addHint(Error::emptyHost, server, true, true);
    // Not made with addLineEdit, because the text has to be filtered down to digits before it is
    // stored.
    ui_.portEdit = new QLineEdit(this);
    ui_.portEdit->setFixedWidth(90);
    server->addRow(tr("Port"), ui_.portEdit, Qt::AlignLeft);
    connect(ui_.portEdit, &QLineEdit::textChanged, this, [this] { filterPortText(); });
    addHint(Error::portOutOfRange, server, true, true);
    ui_.environmentPicker = new QComboBox(this);
    for (ServerEnvironment environment : allCases<ServerEnvironment>())
        ui_.environmentPicker->addItem(tr(toString(environment).data()), static_cast<int>(environment));
    server->addRow(tr("Environment"), ui_.environmentPicker);
    connect(ui_.environmentPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (refreshing_ || index < 0)
            return;
        profile_.environment = static_cast<ServerEnvironment>(ui_.environmentPicker->itemData(index).toInt());
        refresh();
    });
}

void ProfileEditor::buildSignInSection()
{
    // Signing in.
    FormGrid *signIn = addSection(Section::signIn, tr("Sign in"));
    ui_.usernameEdit = addLineEdit(signIn, tr("User name"),
                                   [this](std::string text) { profile_.username = std::move(text); });
    addHint(Error::emptyUsername, signIn, true, true);
    // Left empty here: which methods it offers depends on the protocol, so refresh() fills it.
    ui_.methodPicker = new QComboBox(this);
    signIn->addRow(tr("Method"), ui_.methodPicker);
    connect(ui_.methodPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (refreshing_ || index < 0)
            return;
        profile_.authMethod = static_cast<AuthMethod>(ui_.methodPicker->itemData(index).toInt());
        refresh();
    });
    addHint(Error::authMethodNeedsSFTP, signIn, true);
    // One note per method that has one: a wrapped row that changes its text while hidden comes back with
    // the height of its old text.
    ui_.agentNote =
        makeNote(tr("The keys in the running ssh-agent are offered to the server. Corvane never sees the "
                    "private key."),
                 this);
    signIn->addRow(ui_.agentNote);
    ui_.keyboardNote =
        makeNote(tr("The server's own questions, such as a password and a one-time code, are asked "
                    "each time you connect. Nothing is saved."),
                 this);
    signIn->addRow(ui_.keyboardNote);
    signIn->addRow(tr("Private key"), pathRow(this, &ui_.keyPathLabel, &ui_.chooseKeyButton));
    connect(ui_.chooseKeyButton, &QPushButton::clicked, this, [this] { chooseKeyFile(); });
    addHint(Error::privateKeyPathMissing, signIn, true);
    ui_.savesSecretToggle = new QCheckBox(this);
    // Ticked before the connection below, so that this does not call refresh() while later widgets
    // are still missing. The tick is not part of the profile; the check box itself is the only
    // place that holds it.
    ui_.savesSecretToggle->setChecked(true);
    signIn->addRow(ui_.savesSecretToggle);
    connect(ui_.savesSecretToggle, &QCheckBox::toggled, this, [this] { refresh(); });
    ui_.secretEdit = new QLineEdit(this);
    ui_.secretEdit->setEchoMode(QLineEdit::Password);
    // Asks input methods not to predict from, or remember, what is typed here; the password echo
    // mode by itself only hides it on the screen.
    ui_.secretEdit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    signIn->addRow(tr("Password"), ui_.secretEdit);
    sections_->secretNote = makeNote(tr("Stored in the keyring on this computer only. It is never written to "
                                        "the database, the diagnostics or "
                                        "an export."),
                                     this);
    signIn->addRow(sections_->secretNote);
}

void ProfileEditor::buildRouteAndCommandSections()
{
    // The way there.
    FormGrid *route = addSection(Section::route, tr("Route"));
    ui_.jumpPicker = new QComboBox(this);
    ui_.jumpPicker->addItem(tr("Directly"), QString());
    // Each item carries the server's id as text, so two servers with the same name remain distinct
    // choices.
    for (const ConnectionProfile &other : otherServers_)
        ui_.jumpPicker->addItem(QString::fromStdString(other.name),
                                QString::fromStdString(other.id().toString()));
    route->addRow(tr("Reach it through"), ui_.jumpPicker);
    connect(ui_.jumpPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (refreshing_ || index < 0)
            return;
        profile_.jumpProfileID = Uuid::parse(ui_.jumpPicker->itemData(index).toString().toStdString());
        refresh();
    });
    route->addRow(makeNote(tr("A jump host. Corvane signs in there first and opens this server's connection "
                              "inside it. Both servers' keys are checked, each against its own record."),
                           this));
    addHint(Error::jumpIsItself, route, false);

    // The consent to shell commands: SCP needs it for everything but copying; SFTP works without it and
    // uses it for a few things more.
    FormGrid *commands = addSection(Section::commands, tr("Commands"));
    ui_.commandsToggle = new QCheckBox(tr("Allow Corvane to run commands on this server"), this);
    commands->addRow(ui_.commandsToggle);
    connect(ui_.commandsToggle, &QCheckBox::toggled, this, [this](bool on) {
        if (refreshing_)
            return;
        profile_.allowsRemoteCommands = on;
        refresh();
    });
    sections_->scpCommandsNote = makeNote(
        tr("SCP cannot list folders, rename or delete. To do those Corvane runs ls, mkdir, mv, rm and rmdir "
           "on "
           "the server's shell, with every file name quoted as one argument, and nothing else. It needs a "
           "POSIX login shell (sh, bash, zsh). SFTP never needs this; use it only for a server that has no "
           "SFTP."),
        this);
    commands->addRow(sections_->scpCommandsNote);
    sections_->sftpCommandsNote = makeNote(
        tr("SFTP works without this. With it, Corvane also hashes files on the server (cat or head, and "
           "sha256sum) to compare files and to check the part already copied before it resumes a copy, "
           "instead of reading them back; and a terminal opened from a pane starts in the pane's folder "
           "(cd). "
           "Nothing else is run."),
        this);
    commands->addRow(sections_->sftpCommandsNote);
    addHint(Error::scpNeedsCommandPermission, commands, false);
}

void ProfileEditor::buildFolderAndCertificateSections()
{
    FormGrid *folders = addSection(Section::folders, tr("Folders"));
    ui_.remotePathEdit = addLineEdit(folders, tr("Remote folder"),
                                     [this](std::string text) { profile_.remotePath = std::move(text); });
    ui_.remotePathEdit->setPlaceholderText(tr("Home folder on the server"));

    // An FTPS server's own authority.
    FormGrid *certificate = addSection(Section::certificate, tr("Certificate"));
    QWidget *caRow = pathRow(this, &ui_.caPathLabel, &ui_.chooseCAButton);
    ui_.clearCAButton = makeButton(tr("Clear"), caRow);
    // The Clear button joins the path row's own layout, so hiding it leaves the path and the
    // choose button in place.
    caRow->layout()->addWidget(ui_.clearCAButton);
    certificate->addRow(tr("Private CA"), caRow);
    connect(ui_.chooseCAButton, &QPushButton::clicked, this, [this] { chooseCABundle(); });
    connect(ui_.clearCAButton, &QPushButton::clicked, this, [this] {
        profile_.caBundlePath.reset();
        refresh();
    });
    certificate->addRow(
        makeNote(tr("Only for a server whose certificate comes from your own authority. There "
                    "is no option to skip checking a certificate."),
                 this));
}

void ProfileEditor::buildPlainFTPSection()
{
    // Consent to plain FTP.
    FormGrid *plain = addSection(Section::plainFTP, QString());
    ui_.acknowledgeToggle = new QCheckBox(tr("I understand this connection is not encrypted"), this);
    plain->addRow(ui_.acknowledgeToggle);
    connect(ui_.acknowledgeToggle, &QCheckBox::toggled, this, [this](bool on) {
        if (refreshing_)
            return;
        profile_.acknowledgedUnencrypted = on;
        refresh();
    });
    plain->addRow(
        makeNote(tr("Plain FTP sends the password and the files in the clear. Corvane never switches "
                    "from FTPS to FTP on its own."),
                 this));
}

void ProfileEditor::buildNotices()
{
    // Made without a parent; withSymbol gives it the row that is shown and hidden as a whole.
    ui_.filledNotice = new QLabel;
    styleAsCaption(ui_.filledNotice);
    const int starSide = ui_.filledNotice->fontMetrics().height();
    QWidget *notice = withSymbol(assistantSymbol().pixmap(QSize(starSide, starSide), devicePixelRatioF()),
                                 ui_.filledNotice, this);
    notice->setObjectName(QStringLiteral("filledNotice"));
    notice->layout()->setContentsMargins(12, 6, 12, 6);
    notice->hide();
    layout()->addWidget(notice);

    ui_.saveFailure = new QLabel(this);
    ui_.saveFailure->setWordWrap(true);
    ui_.saveFailure->setTextFormat(Qt::PlainText);
    // Lets the user select and copy the text of a failure.
    ui_.saveFailure->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    ui_.saveFailure->setContentsMargins(12, 6, 12, 6);
    QPalette red = ui_.saveFailure->palette();
    red.setColor(QPalette::WindowText, failureRed);
    ui_.saveFailure->setPalette(red);
    ui_.saveFailure->hide();
    layout()->addWidget(ui_.saveFailure);
}

void ProfileEditor::buildButtons()
{
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout()->addWidget(divider);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    ui_.fillButton = makeButton(tr("Fill in from Text…"), this);
    ui_.fillButton->setToolTip(
        tr("Reads a hosting provider's mail or a note with the model on this computer."));
    ui_.fillButton->setVisible(assistant_ != nullptr);
    row->addWidget(ui_.fillButton);
    connect(ui_.fillButton, &QPushButton::clicked, this, [this] {
        if (!assistant_)
            return;
        // The sheet is a child of the editor, so it cannot outlive the object its callback points
        // to. Nothing in the form changes until it hands over a draft.
        auto *sheet = new ConnectionPasteSheet(
            assistant_, [this](const ConnectionDraft &draft) { applyConnectionDraft(draft); }, this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    });
    ui_.testButton = makeButton(tr("Test connection"), this);
    ui_.testButton->setToolTip(tr("Connects and reads the remote folder. Nothing is saved."));
    row->addWidget(ui_.testButton);
    connect(ui_.testButton, &QPushButton::clicked, this, [this] { runTest(); });
    auto *spinner = new BusyIndicator(this);
    spinner->setFixedSize(16, 16);
    spinner->hide();
    ui_.testSpinner = spinner;
    row->addWidget(spinner);
    ui_.stopTestButton = makeButton(tr("Stop"), this);
    ui_.stopTestButton->setToolTip(tr("Stops waiting for the test. Nothing is saved."));
    ui_.stopTestButton->hide();
    row->addWidget(ui_.stopTestButton);
    connect(ui_.stopTestButton, &QPushButton::clicked, this, [this] { stopTest(); });
    ui_.testResult = new QLabel(this);
    ui_.testResult->setTextFormat(Qt::PlainText);
    ui_.testResult->setWordWrap(true);
    styleAsCaption(ui_.testResult);
    ui_.testResult->hide();
    row->addStretch(1);
    ui_.cancelButton = makeButton(tr("Cancel"), this);
    row->addWidget(ui_.cancelButton);
    connect(ui_.cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    ui_.saveButton = makeButton(tr("Save"), this);
    // Return in a field presses Save. While the profile has errors or a save is running the button
    // is disabled, and Return then does nothing.
    ui_.saveButton->setDefault(true);
    row->addWidget(ui_.saveButton);
    connect(ui_.saveButton, &QPushButton::clicked, this, [this] { saveAndClose(); });
    static_cast<QVBoxLayout *>(layout())->addLayout(row);
    // Under the buttons, as wide as the sheet and as tall as its text: a failure's sentences show whole.
    static_cast<QVBoxLayout *>(layout())->addWidget(ui_.testResult);
}

// Fills just the fields that refresh() leaves alone, so it must run whenever the profile is
// replaced as a whole: at construction and after a draft is applied. The secret is not part of the
// profile, and its field is not touched here.
void ProfileEditor::loadControls()
{
    refreshing_ = true;
    ui_.nameEdit->setText(QString::fromStdString(profile_.name));
    ui_.hostEdit->setText(QString::fromStdString(profile_.endpoint.host));
    ui_.portEdit->setText(QString::number(profile_.endpoint.port));
    ui_.usernameEdit->setText(QString::fromStdString(profile_.username));
    ui_.remotePathEdit->setText(QString::fromStdString(profile_.remotePath));
    refreshing_ = false;
}

void ProfileEditor::refresh()
{
    // The calls below change pickers and check boxes, which emit the same signals as a user's
    // click. The flag makes their handlers return, so the profile is only read here. There must be
    // no early return before it is cleared, or later input would be ignored.
    refreshing_ = true;
    const std::vector<Error> errors = profile_.validate();
    const auto has = [&](Error error) { return std::ranges::find(errors, error) != errors.end(); };
    const TransferProtocol protocol = profile_.endpoint.transferProtocol;
    const bool ssh = usesSSH(protocol);
    const AuthMethod method = profile_.authMethod;

    ui_.protocolPicker->setCurrentIndex(ui_.protocolPicker->findData(static_cast<int>(protocol)));
    ui_.environmentPicker->setCurrentIndex(
        ui_.environmentPicker->findData(static_cast<int>(profile_.environment)));
    ui_.commandsToggle->setChecked(profile_.allowsRemoteCommands);
    ui_.acknowledgeToggle->setChecked(profile_.acknowledgedUnencrypted);

    // The method picker offers the SSH-only methods only over SSH; a method it does not offer shows as none.
    const int methodCount = ssh ? 4 : 2;
    // Refilled only when the set of methods changes. During a refill the first item becomes
    // current for a moment, and without the flag that would overwrite the profile's method with
    // Password. Going from SFTP to FTPS with the agent chosen takes the count from 4 to 2 and
    // leaves the picker blank, while the profile keeps the agent; going back to SFTP shows it
    // again.
    if (ui_.methodPicker->count() != methodCount) {
        ui_.methodPicker->clear();
        ui_.methodPicker->addItem(tr("Password"), static_cast<int>(AuthMethod::password));
        ui_.methodPicker->addItem(tr("Private key"), static_cast<int>(AuthMethod::privateKey));
        if (ssh) {
            ui_.methodPicker->addItem(tr("SSH agent"), static_cast<int>(AuthMethod::agent));
            ui_.methodPicker->addItem(tr("Keyboard-interactive / MFA"),
                                      static_cast<int>(AuthMethod::keyboardInteractive));
        }
    }
    ui_.methodPicker->setCurrentIndex(ui_.methodPicker->findData(static_cast<int>(method)));

    FormGrid *signIn = sections_->forms[Section::signIn].get();
    signIn->setRowVisible(ui_.agentNote, method == AuthMethod::agent);
    signIn->setRowVisible(ui_.keyboardNote, method == AuthMethod::keyboardInteractive);
    signIn->setRowVisible(ui_.chooseKeyButton->parentWidget(), method == AuthMethod::privateKey);
    static_cast<PathLabel *>(ui_.keyPathLabel)->showPath(profile_.privateKeyPath, tr("None selected"));
    const bool secretRows = takesSecret(method);
    signIn->setRowVisible(ui_.savesSecretToggle, secretRows);
    ui_.savesSecretToggle->setText(method == AuthMethod::privateKey ? tr("Save the passphrase in the keyring")
                                                                    : tr("Save the password in the keyring"));
    // Unticking hides the field but does not empty it, so ticking again brings back what was
    // typed.
    const bool secretShown = secretRows && ui_.savesSecretToggle->isChecked();
    signIn->setRowVisible(ui_.secretEdit, secretShown);
    signIn->setRowVisible(sections_->secretNote, secretShown);
    signIn->labelForField(ui_.secretEdit)
        ->setText(method == AuthMethod::privateKey ? tr("Passphrase") : tr("Password"));
    ui_.secretEdit->setAccessibleName(method == AuthMethod::privateKey ? tr("Passphrase") : tr("Password"));

    // The route stays reachable while a jump host is set that the protocol cannot use, so it can be undone.
    sections_->boxes[Section::route]->setVisible(profile_.jumpProfileID.has_value() ||
                                                 (ssh && !otherServers_.empty()));
    // Index 0 is the direct connection. An id that is not among the offered servers gives -1 and a
    // blank picker, so a jump host that no longer qualifies is not passed off as a direct
    // connection.
    int jumpIndex = 0;
    if (profile_.jumpProfileID)
        jumpIndex = ui_.jumpPicker->findData(QString::fromStdString(profile_.jumpProfileID->toString()));
    ui_.jumpPicker->setCurrentIndex(jumpIndex);
    sections_->boxes[Section::commands]->setVisible(protocol == TransferProtocol::scp ||
                                                    protocol == TransferProtocol::sftp);
    FormGrid *commands = sections_->forms[Section::commands].get();
    commands->setRowVisible(sections_->scpCommandsNote, protocol == TransferProtocol::scp);
    commands->setRowVisible(sections_->sftpCommandsNote, protocol == TransferProtocol::sftp);
    sections_->boxes[Section::certificate]->setVisible(protocol == TransferProtocol::ftpsExplicit ||
                                                       protocol == TransferProtocol::ftpsImplicit);
    static_cast<PathLabel *>(ui_.caPathLabel)
        ->showPath(profile_.caBundlePath, tr("Use the system's trusted authorities"));
    ui_.clearCAButton->setVisible(profile_.caBundlePath.has_value());
    sections_->boxes[Section::plainFTP]->setVisible(protocol == TransferProtocol::ftp);

    // Each hint follows its error alone. A hint whose section is hidden stays out of sight with
    // its box, even when its own row is switched on.
    for (const auto &[error, row] : hints_->rows)
        row.form->setRowVisible(row.widget, has(error));

    // The two are independent: a running test does not block saving, and a running save does not
    // block a test. Either one blocks a second run of itself.
    ui_.testButton->setEnabled(errors.empty() && !testing_);
    ui_.saveButton->setEnabled(errors.empty() && !saving_);
    ui_.testSpinner->setVisible(testing_);
    ui_.stopTestButton->setVisible(testing_);
    refreshing_ = false;
}

void ProfileEditor::selectProtocol(TransferProtocol protocol)
{
    std::int64_t port = profile_.endpoint.port;
    // A new profile starts at port 22 with SFTP, so picking another protocol moves the port to
    // that protocol's default. A port that is no protocol's default, typed for a server with a
    // setup of its own, is kept.
    if (isDefaultPortOfAnyProtocol(port))
        port = defaultPort(protocol);
    profile_.endpoint = {.host = profile_.endpoint.host, .port = port, .transferProtocol = protocol};
    // With the flag set, the port field's handler does not store the port or redraw, so there is
    // one refresh() at the end, after every field of the profile has its new value.
    refreshing_ = true;
    ui_.portEdit->setText(QString::number(port));
    refreshing_ = false;
    // Consent lasts only while plain FTP stays selected: switching to FTPS and back to FTP
    // requires the box to be ticked again.
    if (protocol != TransferProtocol::ftp)
        profile_.acknowledgedUnencrypted = false;
    refresh();
}

void ProfileEditor::filterPortText()
{
    const QString text = ui_.portEdit->text();
    QString digits;
    // Compares with the ASCII digits themselves, because QChar::isDigit would also let through
    // digits of other scripts, which portValue cannot read.
    for (QChar character : text)
        if (character >= u'0' && character <= u'9')
            digits.append(character);
    if (digits != text) {
        // Taken before setText, which moves the cursor to the end. All removed characters are
        // counted as lying before the cursor: typing x after 22 puts it at 3, one character goes,
        // and it returns to 2. When the count exceeds the position, the result is negative and is
        // raised to 0 below.
        const int cursor = ui_.portEdit->cursorPosition() - (text.size() - digits.size());
        ui_.portEdit->setText(digits); // runs this once more, and finds nothing to remove
        ui_.portEdit->setCursorPosition(std::max(0, cursor));
        // The nested call has already stored the port and redrawn the form.
        return;
    }
    // Checked after the filtering, so text set by code is cleaned as well but does not write to
    // the profile.
    if (refreshing_)
        return;
    // An emptied field stores 0 instead of keeping the old port, so validation sees what the field
    // shows.
    profile_.endpoint.port = portValue(digits);
    refresh();
}

void ProfileEditor::chooseKeyFile()
{
    // Keys live in ~/.ssh, a hidden folder: the chooser opens there when it exists, else in the home
    // folder, and shows hidden files either way.
    const QString home = QDir::homePath();
    const QString keys = QDir(home).filePath(QStringLiteral(".ssh"));
    // The look at the disk happens off the GUI thread, since a home folder on a slow or remote
    // disk could otherwise freeze the window. The chooser opens only once the answer is back.
    runInBackground(
        this, [keys](std::stop_token) { return QFileInfo(keys).isDir(); },
        [this, home, keys](const Outcome<bool> &hasKeys) {
            // If the check itself failed, the chooser still opens, in the home folder.
            chooseFile(
                this, tr("Choose the private key file. Corvane records where it is and never copies it."),
                [this](const std::string &path) {
                    profile_.privateKeyPath = path;
                    refresh();
                },
                hasKeys.succeeded() && hasKeys.value() ? keys : home);
        });
}

// Stores the path alone; the file is not opened or checked here. Without a start folder, the
// chooser opens where the dialog opens by default and leaves its filter for hidden files
// unchanged.
void ProfileEditor::chooseCABundle()
{
    chooseFile(this, tr("Choose the certificate authority file for this server."),
               [this](const std::string &path) {
                   profile_.caBundlePath = path;
                   refresh();
               });
}

// Turns an empty field into none, so a test can tell "nothing typed" from a typed secret.
// saveAndClose does not use it, because there an empty field counts as a value.
std::optional<std::string> ProfileEditor::typedSecret() const
{
    const QString text = ui_.secretEdit->text();
    if (text.isEmpty())
        return std::nullopt;
    return text.toStdString();
}

void ProfileEditor::runTest()
{
    // The button is disabled in these cases too, but this method does not depend on its state.
    if (testing_ || !profile_.validate().empty())
        return;
    testing_ = true;
    refresh();
    // Captures the two counters as they stand at the start. If run 3 is stopped, the run counter
    // becomes 4, so a late line from run 3 no longer matches and is dropped; the next test is run
    // 5.
    const auto finish = [this, opening = openings_, run = ++testRuns_](std::optional<QString> line) {
        if (opening != openings_ || run != testRuns_)
            return; // the window closed or the test was stopped meanwhile: the line has nowhere to go
        testing_ = false;
        if (line)
            showTestResult(*line);
        refresh();
    };
    test_ = onTest_(profile_, typedSecret());
    // Both continuations use the editor as context, so they run in its thread, where widgets may
    // be touched. A cancelled future takes the second one, which ends the busy state without a
    // line; otherwise the spinner would stay for ever.
    test_.then(this, [finish](const QString &line) { finish(line); }).onCanceled(this, [finish] {
        finish(std::nullopt);
    });
}

void ProfileEditor::stopTest()
{
    if (!testing_)
        return;
    // Raised before the cancel below, so that the cancelled run's continuation finds itself out of
    // date and cannot clear the state of a test started after it.
    ++testRuns_;
    testing_ = false;
    test_.cancel();
    showTestResult(tr("The test was stopped. Nothing was saved."));
    refresh();
}

// The line stays until another replaces it; starting a new test does not hide it.
void ProfileEditor::showTestResult(const QString &line)
{
    ui_.testResult->setText(line);
    ui_.testResult->setToolTip(line);
    ui_.testResult->show();
}

void ProfileEditor::saveAndClose()
{
    if (saving_ || !profile_.validate().empty())
        return;
    // Set before the callback is called, so a second click or Return during the save is turned
    // away by the check above.
    saving_ = true;
    refresh();
    // None means the box is unticked. When it is ticked the text is passed on as it is, even if
    // empty, so the receiver can tell the two cases apart.
    std::optional<std::string> secret;
    if (ui_.savesSecretToggle->isChecked())
        secret = ui_.secretEdit->text().toStdString();
    const auto finish = [this, opening = openings_](std::optional<QString> failure) {
        if (opening != openings_)
            return; // closed meanwhile; the model reports what became of the save
        saving_ = false;
        if (!failure) {
            ui_.saveFailure->clear();
            ui_.saveFailure->hide();
            // Closes through done(), which raises openings_ and empties the secret field. A window
            // made by present() then deletes itself, so nothing may follow but the return.
            accept();
            return;
        }
        ui_.saveFailure->setText(*failure);
        // An empty text is a failure without a message: the label stays hidden, but the editor
        // remains open and Save becomes available again.
        ui_.saveFailure->setVisible(!failure->isEmpty());
        refresh();
    };
    // The profile and secret are handed over as they are at this moment. A cancelled save is
    // reported as an empty failure and not as none, since none would close the editor as if the
    // profile had been stored.
    onSave_(profile_, std::move(secret))
        .then(this, [finish](const std::optional<QString> &failure) { finish(failure); })
        .onCanceled(this, [finish] { finish(QString()); });
}

void ProfileEditor::applyConnectionDraft(const ConnectionDraft &draft)
{
    // The draft is laid over the present profile. The line edits must then be reloaded, because
    // refresh() alone would leave them showing the old text.
    profile_ = draft.apply(profile_);
    loadControls();
    // Looks at the method after the draft has been applied. The same field holds the passphrase
    // when a private key is chosen, and a password must not end up there.
    if (draft.password && profile_.authMethod == AuthMethod::password) {
        ui_.secretEdit->setText(QString::fromStdString(*draft.password));
        ui_.savesSecretToggle->setChecked(true);
    }
    filledFromText_ = true;
    const QString notice =
        tr("Filled in from the pasted text. Check every field; the server's key or certificate "
           "is still checked when you connect.");
    ui_.filledNotice->setText(notice);
    // Shows the row made by withSymbol; showing just the label would have no effect inside a
    // hidden row.
    ui_.filledNotice->parentWidget()->show();
    refresh();
    postAccessibilityAnnouncement(ui_.filledNotice, notice);
}

// The texts come in the order the hints were added. Visibility is measured relative to the editor,
// so a hint in a hidden section is left out, and the answer is right even before the window is on
// screen.
QStringList ProfileEditor::shownHints() const
{
    QStringList shown;
    for (const auto &[error, row] : hints_->rows)
        if (row.widget->isVisibleTo(this))
            shown << row.text->text();
    return shown;
}

// At most one of the two notes is visible, since each belongs to a different method; the result is
// empty for the other methods.
QString ProfileEditor::shownMethodNote() const
{
    for (QLabel *note : {ui_.agentNote, ui_.keyboardNote})
        if (note->isVisibleTo(this))
            return note->text();
    return {};
}

QString ProfileEditor::testResult() const
{
    return ui_.testResult->text();
}

// A hidden label gives an empty text, so a message left from an earlier attempt is not reported as
// current.
QString ProfileEditor::saveFailure() const
{
    return ui_.saveFailure->isHidden() ? QString() : ui_.saveFailure->text();
}

// The section must have been added by buildForm, as at() throws for a key it does not find.
bool ProfileEditor::isSectionShown(Section section) const
{
    return sections_->boxes.at(section)->isVisibleTo(this);
}

// Accepting and rejecting both end here, so it is the one place to clean up after either. A
// running save is not cancelled; only its answer is ignored.
void ProfileEditor::done(int result)
{
    // The typed secret lives only as long as the window; setText, unlike clear, also drops the undo history.
    ui_.secretEdit->setText(QString());
    // Raised before the cancel, so the continuations of a test or save still under way see that
    // the window has closed and leave it alone. Without this, a late success would call accept()
    // on a closed editor.
    ++openings_;
    if (testing_)
        test_.cancel();
    testing_ = false;
    saving_ = false;
    // Comes last, because it hides the window, reports the result to listeners and starts the
    // deletion of an editor made by present(); by then the state is already reset.
    QDialog::done(result);
}

} // namespace corvane
