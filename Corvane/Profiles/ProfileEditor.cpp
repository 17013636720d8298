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

const QColor hintOrange(0xd9, 0x6c, 0x00);
const QColor failureRed(0xd7, 0x26, 0x1e);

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
    const QByteArray text = digits.toLatin1();
    std::int64_t value = 0;
    const auto [end, failure] = std::from_chars(text.constData(), text.constData() + text.size(), value);
    return failure == std::errc() && end == text.constData() + text.size() ? value : 0;
}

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
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(60);
    }

    // `path` in the primary colour, or `placeholder` in the secondary colour when there is none.
    void showPath(const std::optional<std::string> &path, const QString &placeholder)
    {
        const bool set = path.has_value() && !path->empty();
        full_ = set ? QString::fromStdString(*path) : placeholder;
        setToolTip(set ? full_ : QString());
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, set ? QPalette().color(QPalette::WindowText)
                                                   : QPalette().color(QPalette::PlaceholderText));
        setPalette(colours);
        elide();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide()
    {
        setText(fontMetrics().elidedText(full_, Qt::ElideLeft, std::max(width(), minimumWidth())));
    }

    QString full_;
};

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
    const int side = qRound(symbol.height() / symbol.devicePixelRatio());
    mark->setContentsMargins(0, std::max(0, (text->fontMetrics().height() - side) / 2), 0, 0);
    line->addWidget(mark, 0, Qt::AlignTop);
    text->setParent(row);
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    line->addWidget(text, 1);
    return row;
}

QPushButton *makeButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// A section's rows: labels in the first column, fields in the second, and rows without a label across both.
// A hidden row takes no room. (QFormLayout loses the height of wrapped rows that it hides and shows again.)
class FormGrid {
public:
    explicit FormGrid(QGroupBox *box) : grid_(new QGridLayout(box))
    {
        grid_->setColumnStretch(1, 1);
        grid_->setHorizontalSpacing(12);
        grid_->setVerticalSpacing(6);
    }

    // A labelled row; an empty label leaves the first column blank (a hint under its field).
    void addRow(const QString &label, QWidget *field, Qt::Alignment alignment = {})
    {
        const int row = static_cast<int>(rows_.size());
        QLabel *text = nullptr;
        if (!label.isEmpty()) {
            text = new QLabel(label, grid_->parentWidget());
            text->setTextFormat(Qt::PlainText);
            text->setBuddy(field);
            grid_->addWidget(text, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        }
        grid_->addWidget(field, row, 1, alignment);
        rows_.push_back({text, field});
    }
    // A row across both columns.
    void addRow(QWidget *spanning)
    {
        grid_->addWidget(spanning, static_cast<int>(rows_.size()), 0, 1, 2);
        rows_.push_back({nullptr, spanning});
    }

    void setRowVisible(QWidget *field, bool visible)
    {
        const Row &row = rowOf(field);
        if (row.label)
            row.label->setVisible(visible);
        row.field->setVisible(visible);
    }
    bool isRowVisible(QWidget *field) const { return !rowOf(field).field->isHidden(); }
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

    const Row &rowOf(QWidget *field) const { return *std::ranges::find(rows_, field, &Row::field); }

    QGridLayout *grid_;
    std::vector<Row> rows_;
};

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
    for (const ConnectionProfile &saved : savedProfiles)
        if (saved.id() != profile_.id() && usesSSH(saved.endpoint.transferProtocol))
            otherServers_.push_back(saved);
    if (!assistant_)
        assistant_ = lazyAssistantState().get();

    setWindowTitle(QString::fromStdString(profile_.name));
    setWindowModality(Qt::WindowModal);
    setFixedSize(520, 620);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildForm();
    buildButtons();
    loadControls();
    refresh();
    SheetFocus::focusOnShow(*this); // the caret starts in the name
}

ProfileEditor::~ProfileEditor()
{
    if (testing_)
        test_.cancel();
}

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
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sections_->content = new QWidget(scroll);
    sections_->stack = new QVBoxLayout(sections_->content);
    sections_->stack->setContentsMargins(16, 12, 16, 12);
    sections_->stack->setSpacing(12);
    scroll->setWidget(sections_->content);
    static_cast<QVBoxLayout *>(layout())->addWidget(scroll, 1);

    buildServerSection();
    buildSignInSection();
    buildRouteAndCommandSections();
    buildFolderAndCertificateSections();
    buildPlainFTPSection();
    sections_->stack->addStretch(1);
    alignLabelColumns();
    buildNotices();
}

FormGrid *ProfileEditor::addSection(Section which, const QString &header)
{
    auto *box = new QGroupBox(header, sections_->content);
    sections_->boxes[which] = box;
    sections_->forms[which] = std::make_unique<FormGrid>(box);
    sections_->stack->addWidget(box);
    return sections_->forms[which].get();
}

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

QWidget *ProfileEditor::pathRow(QLabel **label, QPushButton **choose)
{
    auto *row = new QWidget(this);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    *label = new PathLabel(row);
    line->addWidget(*label, 1);
    *choose = makeButton(tr("Choose…"), row);
    line->addWidget(*choose);
    return row;
}

QLineEdit *ProfileEditor::addLineEdit(FormGrid *form, const QString &label,
                                      std::function<void(std::string)> setter)
{
    auto *edit = new QLineEdit(this);
    form->addRow(label, edit);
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
    nameEdit_ =
        addLineEdit(server, tr("Name"), [this](std::string text) { profile_.name = std::move(text); });
    addHint(Error::emptyName, server, true, true);
    protocolPicker_ = new QComboBox(this);
    for (TransferProtocol protocol : allCases<TransferProtocol>())
        protocolPicker_->addItem(protocolLabel(protocol), static_cast<int>(protocol));
    server->addRow(tr("Protocol"), protocolPicker_);
    connect(protocolPicker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!refreshing_ && index >= 0)
            selectProtocol(static_cast<TransferProtocol>(protocolPicker_->itemData(index).toInt()));
    });
    hostEdit_ = addLineEdit(server, tr("Host"),
                            [this](std::string text) { profile_.endpoint.host = std::move(text); });
    addHint(Error::emptyHost, server, true, true);
    portEdit_ = new QLineEdit(this);
    portEdit_->setFixedWidth(90);
    server->addRow(tr("Port"), portEdit_, Qt::AlignLeft);
    connect(portEdit_, &QLineEdit::textChanged, this, [this] { filterPortText(); });
    addHint(Error::portOutOfRange, server, true, true);
    environmentPicker_ = new QComboBox(this);
    for (ServerEnvironment environment : allCases<ServerEnvironment>())
        environmentPicker_->addItem(tr(toString(environment).data()), static_cast<int>(environment));
    server->addRow(tr("Environment"), environmentPicker_);
    connect(environmentPicker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (refreshing_ || index < 0)
            return;
        profile_.environment = static_cast<ServerEnvironment>(environmentPicker_->itemData(index).toInt());
        refresh();
    });
}

void ProfileEditor::buildSignInSection()
{
    // Signing in.
    FormGrid *signIn = addSection(Section::signIn, tr("Sign in"));
    usernameEdit_ = addLineEdit(signIn, tr("User name"),
                                [this](std::string text) { profile_.username = std::move(text); });
    addHint(Error::emptyUsername, signIn, true, true);
    methodPicker_ = new QComboBox(this);
    signIn->addRow(tr("Method"), methodPicker_);
    connect(methodPicker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (refreshing_ || index < 0)
            return;
        profile_.authMethod = static_cast<AuthMethod>(methodPicker_->itemData(index).toInt());
        refresh();
    });
    addHint(Error::authMethodNeedsSFTP, signIn, true);
    // One note per method that has one: a wrapped row that changes its text while hidden comes back with
    // the height of its old text.
    agentNote_ =
        makeNote(tr("The keys in the running ssh-agent are offered to the server. Corvane never sees the "
                    "private key."),
                 this);
    signIn->addRow(agentNote_);
    keyboardNote_ =
        makeNote(tr("The server's own questions, such as a password and a one-time code, are asked "
                    "each time you connect. Nothing is saved."),
                 this);
    signIn->addRow(keyboardNote_);
    signIn->addRow(tr("Private key"), pathRow(&keyPathLabel_, &chooseKeyButton_));
    connect(chooseKeyButton_, &QPushButton::clicked, this, [this] { chooseKeyFile(); });
    addHint(Error::privateKeyPathMissing, signIn, true);
    savesSecretToggle_ = new QCheckBox(this);
    savesSecretToggle_->setChecked(true);
    signIn->addRow(savesSecretToggle_);
    connect(savesSecretToggle_, &QCheckBox::toggled, this, [this] { refresh(); });
    secretEdit_ = new QLineEdit(this);
    secretEdit_->setEchoMode(QLineEdit::Password);
    secretEdit_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    signIn->addRow(tr("Password"), secretEdit_);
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
    jumpPicker_ = new QComboBox(this);
    jumpPicker_->addItem(tr("Directly"), QString());
    for (const ConnectionProfile &other : otherServers_)
        jumpPicker_->addItem(QString::fromStdString(other.name),
                             QString::fromStdString(other.id().toString()));
    route->addRow(tr("Reach it through"), jumpPicker_);
    connect(jumpPicker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (refreshing_ || index < 0)
            return;
        profile_.jumpProfileID = Uuid::parse(jumpPicker_->itemData(index).toString().toStdString());
        refresh();
    });
    route->addRow(makeNote(tr("A jump host. Corvane signs in there first and opens this server's connection "
                              "inside it. Both servers' keys are checked, each against its own record."),
                           this));
    addHint(Error::jumpIsItself, route, false);

    // The consent to shell commands: SCP needs it for everything but copying; SFTP works without it and
    // uses it for a few things more.
    FormGrid *commands = addSection(Section::commands, tr("Commands"));
    commandsToggle_ = new QCheckBox(tr("Allow Corvane to run commands on this server"), this);
    commands->addRow(commandsToggle_);
    connect(commandsToggle_, &QCheckBox::toggled, this, [this](bool on) {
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
    remotePathEdit_ = addLineEdit(folders, tr("Remote folder"),
                                  [this](std::string text) { profile_.remotePath = std::move(text); });
    remotePathEdit_->setPlaceholderText(tr("Home folder on the server"));

    // An FTPS server's own authority.
    FormGrid *certificate = addSection(Section::certificate, tr("Certificate"));
    QWidget *caRow = pathRow(&caPathLabel_, &chooseCAButton_);
    clearCAButton_ = makeButton(tr("Clear"), caRow);
    caRow->layout()->addWidget(clearCAButton_);
    certificate->addRow(tr("Private CA"), caRow);
    connect(chooseCAButton_, &QPushButton::clicked, this, [this] { chooseCABundle(); });
    connect(clearCAButton_, &QPushButton::clicked, this, [this] {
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
    acknowledgeToggle_ = new QCheckBox(tr("I understand this connection is not encrypted"), this);
    plain->addRow(acknowledgeToggle_);
    connect(acknowledgeToggle_, &QCheckBox::toggled, this, [this](bool on) {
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
    filledNotice_ = new QLabel;
    styleAsCaption(filledNotice_);
    const int starSide = filledNotice_->fontMetrics().height();
    QWidget *notice = withSymbol(assistantSymbol().pixmap(QSize(starSide, starSide), devicePixelRatioF()),
                                 filledNotice_, this);
    notice->setObjectName(QStringLiteral("filledNotice"));
    notice->layout()->setContentsMargins(12, 6, 12, 6);
    notice->hide();
    layout()->addWidget(notice);

    saveFailure_ = new QLabel(this);
    saveFailure_->setWordWrap(true);
    saveFailure_->setTextFormat(Qt::PlainText);
    saveFailure_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    saveFailure_->setContentsMargins(12, 6, 12, 6);
    QPalette red = saveFailure_->palette();
    red.setColor(QPalette::WindowText, failureRed);
    saveFailure_->setPalette(red);
    saveFailure_->hide();
    layout()->addWidget(saveFailure_);
}

void ProfileEditor::alignLabelColumns()
{
    // Each section is a form of its own; one label width for all keeps their fields in one column.
    std::vector<QLabel *> labels;
    for (const auto &[section, form] : sections_->forms)
        std::ranges::copy(form->labels(), std::back_inserter(labels));
    int width = 0;
    for (QLabel *label : labels)
        width = std::max(width, label->sizeHint().width());
    for (QLabel *label : labels)
        label->setMinimumWidth(width);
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
    fillButton_ = makeButton(tr("Fill in from Text…"), this);
    fillButton_->setToolTip(tr("Reads a hosting provider's mail or a note with the model on this computer."));
    fillButton_->setVisible(assistant_ != nullptr);
    row->addWidget(fillButton_);
    connect(fillButton_, &QPushButton::clicked, this, [this] {
        if (!assistant_)
            return;
        auto *sheet = new ConnectionPasteSheet(
            assistant_, [this](const ConnectionDraft &draft) { applyConnectionDraft(draft); }, this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    });
    testButton_ = makeButton(tr("Test connection"), this);
    testButton_->setToolTip(tr("Connects and reads the remote folder. Nothing is saved."));
    row->addWidget(testButton_);
    connect(testButton_, &QPushButton::clicked, this, [this] { runTest(); });
    auto *spinner = new BusyIndicator(this);
    spinner->setFixedSize(16, 16);
    spinner->hide();
    testSpinner_ = spinner;
    row->addWidget(spinner);
    stopTestButton_ = makeButton(tr("Stop"), this);
    stopTestButton_->setToolTip(tr("Stops waiting for the test. Nothing is saved."));
    stopTestButton_->hide();
    row->addWidget(stopTestButton_);
    connect(stopTestButton_, &QPushButton::clicked, this, [this] { stopTest(); });
    testResult_ = new QLabel(this);
    testResult_->setTextFormat(Qt::PlainText);
    testResult_->setWordWrap(true);
    styleAsCaption(testResult_);
    testResult_->hide();
    row->addStretch(1);
    cancelButton_ = makeButton(tr("Cancel"), this);
    row->addWidget(cancelButton_);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    saveButton_ = makeButton(tr("Save"), this);
    saveButton_->setDefault(true);
    row->addWidget(saveButton_);
    connect(saveButton_, &QPushButton::clicked, this, [this] { saveAndClose(); });
    static_cast<QVBoxLayout *>(layout())->addLayout(row);
    // Under the buttons, as wide as the sheet and as tall as its text: a failure's sentences show whole.
    static_cast<QVBoxLayout *>(layout())->addWidget(testResult_);
}

void ProfileEditor::loadControls()
{
    refreshing_ = true;
    nameEdit_->setText(QString::fromStdString(profile_.name));
    hostEdit_->setText(QString::fromStdString(profile_.endpoint.host));
    portEdit_->setText(QString::number(profile_.endpoint.port));
    usernameEdit_->setText(QString::fromStdString(profile_.username));
    remotePathEdit_->setText(QString::fromStdString(profile_.remotePath));
    refreshing_ = false;
}

void ProfileEditor::refresh()
{
    refreshing_ = true;
    const std::vector<Error> errors = profile_.validate();
    const auto has = [&](Error error) { return std::ranges::find(errors, error) != errors.end(); };
    const TransferProtocol protocol = profile_.endpoint.transferProtocol;
    const bool ssh = usesSSH(protocol);
    const AuthMethod method = profile_.authMethod;

    protocolPicker_->setCurrentIndex(protocolPicker_->findData(static_cast<int>(protocol)));
    environmentPicker_->setCurrentIndex(environmentPicker_->findData(static_cast<int>(profile_.environment)));
    commandsToggle_->setChecked(profile_.allowsRemoteCommands);
    acknowledgeToggle_->setChecked(profile_.acknowledgedUnencrypted);

    // The method picker offers the SSH-only methods only over SSH; a method it does not offer shows as none.
    const int methodCount = ssh ? 4 : 2;
    if (methodPicker_->count() != methodCount) {
        methodPicker_->clear();
        methodPicker_->addItem(tr("Password"), static_cast<int>(AuthMethod::password));
        methodPicker_->addItem(tr("Private key"), static_cast<int>(AuthMethod::privateKey));
        if (ssh) {
            methodPicker_->addItem(tr("SSH agent"), static_cast<int>(AuthMethod::agent));
            methodPicker_->addItem(tr("Keyboard-interactive / MFA"),
                                   static_cast<int>(AuthMethod::keyboardInteractive));
        }
    }
    methodPicker_->setCurrentIndex(methodPicker_->findData(static_cast<int>(method)));

    FormGrid *signIn = sections_->forms[Section::signIn].get();
    signIn->setRowVisible(agentNote_, method == AuthMethod::agent);
    signIn->setRowVisible(keyboardNote_, method == AuthMethod::keyboardInteractive);
    signIn->setRowVisible(chooseKeyButton_->parentWidget(), method == AuthMethod::privateKey);
    static_cast<PathLabel *>(keyPathLabel_)->showPath(profile_.privateKeyPath, tr("None selected"));
    const bool secretRows = takesSecret(method);
    signIn->setRowVisible(savesSecretToggle_, secretRows);
    savesSecretToggle_->setText(method == AuthMethod::privateKey ? tr("Save the passphrase in the keyring")
                                                                 : tr("Save the password in the keyring"));
    const bool secretShown = secretRows && savesSecretToggle_->isChecked();
    signIn->setRowVisible(secretEdit_, secretShown);
    signIn->setRowVisible(sections_->secretNote, secretShown);
    signIn->labelForField(secretEdit_)
        ->setText(method == AuthMethod::privateKey ? tr("Passphrase") : tr("Password"));
    secretEdit_->setAccessibleName(method == AuthMethod::privateKey ? tr("Passphrase") : tr("Password"));

    // The route stays reachable while a jump host is set that the protocol cannot use, so it can be undone.
    sections_->boxes[Section::route]->setVisible(profile_.jumpProfileID.has_value() ||
                                                 (ssh && !otherServers_.empty()));
    int jumpIndex = 0;
    if (profile_.jumpProfileID)
        jumpIndex = jumpPicker_->findData(QString::fromStdString(profile_.jumpProfileID->toString()));
    jumpPicker_->setCurrentIndex(jumpIndex);
    sections_->boxes[Section::commands]->setVisible(protocol == TransferProtocol::scp ||
                                                    protocol == TransferProtocol::sftp);
    FormGrid *commands = sections_->forms[Section::commands].get();
    commands->setRowVisible(sections_->scpCommandsNote, protocol == TransferProtocol::scp);
    commands->setRowVisible(sections_->sftpCommandsNote, protocol == TransferProtocol::sftp);
    sections_->boxes[Section::certificate]->setVisible(protocol == TransferProtocol::ftpsExplicit ||
                                                       protocol == TransferProtocol::ftpsImplicit);
    static_cast<PathLabel *>(caPathLabel_)
        ->showPath(profile_.caBundlePath, tr("Use the system's trusted authorities"));
    clearCAButton_->setVisible(profile_.caBundlePath.has_value());
    sections_->boxes[Section::plainFTP]->setVisible(protocol == TransferProtocol::ftp);

    for (const auto &[error, row] : hints_->rows)
        row.form->setRowVisible(row.widget, has(error));

    testButton_->setEnabled(errors.empty() && !testing_);
    saveButton_->setEnabled(errors.empty() && !saving_);
    testSpinner_->setVisible(testing_);
    stopTestButton_->setVisible(testing_);
    refreshing_ = false;
}

void ProfileEditor::selectProtocol(TransferProtocol protocol)
{
    std::int64_t port = profile_.endpoint.port;
    if (isDefaultPortOfAnyProtocol(port))
        port = defaultPort(protocol);
    profile_.endpoint = {.host = profile_.endpoint.host, .port = port, .transferProtocol = protocol};
    refreshing_ = true;
    portEdit_->setText(QString::number(port));
    refreshing_ = false;
    if (protocol != TransferProtocol::ftp)
        profile_.acknowledgedUnencrypted = false;
    refresh();
}

void ProfileEditor::filterPortText()
{
    const QString text = portEdit_->text();
    QString digits;
    for (QChar character : text)
        if (character >= u'0' && character <= u'9')
            digits.append(character);
    if (digits != text) {
        const int cursor = portEdit_->cursorPosition() - (text.size() - digits.size());
        portEdit_->setText(digits); // runs this once more, and finds nothing to remove
        portEdit_->setCursorPosition(std::max(0, cursor));
        return;
    }
    if (refreshing_)
        return;
    profile_.endpoint.port = portValue(digits);
    refresh();
}

void ProfileEditor::chooseFile(const QString &title, std::function<void(const std::string &)> chosen,
                               std::optional<QString> folder)
{
    auto *dialog = new QFileDialog(this, title);
    if (folder) {
        dialog->setDirectory(*folder);
        dialog->setFilter(dialog->filter() | QDir::Hidden);
    }
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this, chosen = std::move(chosen)](const QString &file) {
                if (file.isEmpty())
                    return;
                chosen(file.toStdString());
                refresh();
            });
    dialog->open();
}

void ProfileEditor::chooseKeyFile()
{
    // Keys live in ~/.ssh, a hidden folder: the chooser opens there when it exists, else in the home
    // folder, and shows hidden files either way.
    const QString home = QDir::homePath();
    const QString keys = QDir(home).filePath(QStringLiteral(".ssh"));
    runInBackground(
        this, [keys](std::stop_token) { return QFileInfo(keys).isDir(); },
        [this, home, keys](const Outcome<bool> &hasKeys) {
            chooseFile(
                tr("Choose the private key file. Corvane records where it is and never copies it."),
                [this](const std::string &path) { profile_.privateKeyPath = path; },
                hasKeys.succeeded() && hasKeys.value() ? keys : home);
        });
}

void ProfileEditor::chooseCABundle()
{
    chooseFile(tr("Choose the certificate authority file for this server."),
               [this](const std::string &path) { profile_.caBundlePath = path; });
}

std::optional<std::string> ProfileEditor::typedSecret() const
{
    const QString text = secretEdit_->text();
    if (text.isEmpty())
        return std::nullopt;
    return text.toStdString();
}

void ProfileEditor::runTest()
{
    if (testing_ || !profile_.validate().empty())
        return;
    testing_ = true;
    refresh();
    const auto finish = [this, opening = openings_, run = ++testRuns_](std::optional<QString> line) {
        if (opening != openings_ || run != testRuns_)
            return; // the window closed or the test was stopped meanwhile: the line has nowhere to go
        testing_ = false;
        if (line)
            showTestResult(*line);
        refresh();
    };
    test_ = onTest_(profile_, typedSecret());
    test_.then(this, [finish](const QString &line) { finish(line); }).onCanceled(this, [finish] {
        finish(std::nullopt);
    });
}

void ProfileEditor::stopTest()
{
    if (!testing_)
        return;
    ++testRuns_;
    testing_ = false;
    test_.cancel();
    showTestResult(tr("The test was stopped. Nothing was saved."));
    refresh();
}

void ProfileEditor::showTestResult(const QString &line)
{
    testResult_->setText(line);
    testResult_->setToolTip(line);
    testResult_->show();
}

void ProfileEditor::saveAndClose()
{
    if (saving_ || !profile_.validate().empty())
        return;
    saving_ = true;
    refresh();
    std::optional<std::string> secret;
    if (savesSecretToggle_->isChecked())
        secret = secretEdit_->text().toStdString();
    const auto finish = [this, opening = openings_](std::optional<QString> failure) {
        if (opening != openings_)
            return; // closed meanwhile; the model reports what became of the save
        saving_ = false;
        if (!failure) {
            saveFailure_->clear();
            saveFailure_->hide();
            accept();
            return;
        }
        saveFailure_->setText(*failure);
        saveFailure_->setVisible(!failure->isEmpty());
        refresh();
    };
    onSave_(profile_, std::move(secret))
        .then(this, [finish](const std::optional<QString> &failure) { finish(failure); })
        .onCanceled(this, [finish] { finish(QString()); });
}

void ProfileEditor::applyConnectionDraft(const ConnectionDraft &draft)
{
    profile_ = draft.apply(profile_);
    loadControls();
    if (draft.password && profile_.authMethod == AuthMethod::password) {
        secretEdit_->setText(QString::fromStdString(*draft.password));
        savesSecretToggle_->setChecked(true);
    }
    filledFromText_ = true;
    const QString notice =
        tr("Filled in from the pasted text. Check every field; the server's key or certificate "
           "is still checked when you connect.");
    filledNotice_->setText(notice);
    filledNotice_->parentWidget()->show();
    refresh();
    postAccessibilityAnnouncement(filledNotice_, notice);
}

QStringList ProfileEditor::shownHints() const
{
    QStringList shown;
    for (const auto &[error, row] : hints_->rows)
        if (row.widget->isVisibleTo(this))
            shown << row.text->text();
    return shown;
}

QString ProfileEditor::shownMethodNote() const
{
    for (QLabel *note : {agentNote_, keyboardNote_})
        if (note->isVisibleTo(this))
            return note->text();
    return {};
}

QString ProfileEditor::testResult() const
{
    return testResult_->text();
}

QString ProfileEditor::saveFailure() const
{
    return saveFailure_->isHidden() ? QString() : saveFailure_->text();
}

bool ProfileEditor::isSectionShown(Section section) const
{
    return sections_->boxes.at(section)->isVisibleTo(this);
}

void ProfileEditor::done(int result)
{
    // The typed secret lives only as long as the window; setText, unlike clear, also drops the undo history.
    secretEdit_->setText(QString());
    ++openings_;
    if (testing_)
        test_.cancel();
    testing_ = false;
    saving_ = false;
    QDialog::done(result);
}

} // namespace corvane
