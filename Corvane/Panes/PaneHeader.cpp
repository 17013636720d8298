/*
 * Lays out the two rows above a pane's listing and keeps them in step with the pane's model.
 * Control runs in a circle: a button or the filter field calls the model, the model signals which
 * field changed, and a show function reads the model again and redraws that part. The show
 * functions hold no copy of the pane's state and can be repeated at will. The free space figure is
 * the exception, as it is read in the background and guarded by a ticket against late answers.
 * Work that reaches beyond the pane goes through the given actions, which are tested before each
 * call.
 */
#include "Corvane/Panes/PaneHeader.h"

#include "Corvane/Pane/PaneDisplay.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneHistory.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Panes/Breadcrumb.h"
#include "Corvane/Profiles/ProtocolLabel.h"
#include "Corvane/Volumes/VolumesMenu.h"
#include "Corvane/Widgets/ElidedLabel.h"
#include "Corvane/Widgets/EnvironmentBadge.h"
#include "Corvane/Widgets/PromptParts.h"
#include "Corvane/Widgets/RoundedFill.h"
#include "Corvane/Widgets/SymbolIcons.h"
#include "Platform/FreeSpace.h"
#include "TransferCore/Profiles/ConnectionProfile.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane {

namespace {

QString translated(const char *text)
{
    return QCoreApplication::translate("PaneHeader", text);
}

QString qt(const std::string &text)
{
    // Reads the bytes as UTF-8; those that are not valid UTF-8 come out as replacement characters,
    // so the result is for showing and not for finding a file again.
    return QString::fromStdString(text);
}

constexpr int symbolSide = 16;
constexpr int smallSymbolSide = 12;

QLabel *symbolLabel(const QString &symbol, int side, const QColor &color, qreal ratio)
{
    auto *label = new QLabel;
    label->setPixmap(SymbolIcons::tinted(symbol, QSize(side, side), ratio, color));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

QToolButton *symbolButton(const QString &symbol, const QString &title, const QString &help, qreal ratio,
                          const QColor &color)
{
    auto *button = new QToolButton;
    button->setAutoRaise(true);
    // A click leaves the keyboard where it was, for instance in the listing.
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIcon(SymbolIcons::tintedIcon(symbol, color, ratio));
    button->setIconSize(QSize(symbolSide, symbolSide));
    button->setAccessibleName(title);
    // Qt shows a tooltip as rich text when it looks like markup; escaping keeps the characters of
    // the help text literal.
    button->setToolTip(help.toHtmlEscaped());
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

// A row of widgets `spacing` apart, without margins, that never shrinks below its natural size.
QWidget *group(std::initializer_list<QWidget *> widgets, int spacing)
{
    // The holder has no parent yet; the layout it is added to gives it one. The Fixed policy below
    // is what keeps it at its natural width.
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    for (QWidget *widget : widgets)
        row->addWidget(widget, 0, Qt::AlignVCenter);
    holder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return holder;
}

QPalette tinted(QPalette palette, const QColor &color)
{
    // The palette came by value, so only this copy changes and the caller has to set it on the
    // widget.
    palette.setColor(QPalette::WindowText, color);
    return palette;
}

// The filter's rounded field: a faint fill behind the symbol, the text and the clear button.
class FilterBox : public RoundedFill {
public:
    // Asks for 170 in width whatever the content, while the height comes from the layout inside.
    // buildFilterBox lets the row take it from 96 up to 200.
    QSize sizeHint() const override { return {170, QWidget::sizeHint().height()}; }
};

} // namespace

bool PaneHeader::protocolIsWarning(TransferProtocol protocol)
{
    // Plain FTP sends the password and the files unencrypted; showIdentity draws its label in the
    // warning colour.
    return protocol == TransferProtocol::ftp;
}

QString PaneHeader::freeSpaceLabel(const VolumesModel::Volume &volume)
{
    // The volume may have no figure to show. A text of "12 GB" gives "12 GB free", none gives
    // "free space unknown".
    const auto free = VolumesModel::freeSpaceText(volume);
    return free ? translated("%1 free").arg(*free) : translated("free space unknown");
}

// The menu must not be null, since its volumes are taken from it in the initialisers; the identity
// strip's layout then makes it a child of the header. The rows come before connectActions because
// they create the buttons it connects. The show functions come last and fill in the first state,
// since the model signals only later changes.
PaneHeader::PaneHeader(PaneModel &pane, VolumesMenuButton *volumesMenu, Actions actions, QWidget *parent)
    : QWidget(parent), pane_(pane), volumes_(volumesMenu->volumes()), actions_(std::move(actions)),
      identity_(new QWidget), identityRow_(new QHBoxLayout(identity_)), serverForm_(new QWidget),
      volumeForm_(new QWidget), volumesMenu_(volumesMenu),
      freeSpace_(PromptParts::label({}, PromptParts::TextStyle::caption, PromptParts::Tone::secondary,
                                    PromptParts::Wrap::no)),
      readOnly_(PromptParts::label(translated("read-only"), PromptParts::TextStyle::caption,
                                   PromptParts::Tone::primary, PromptParts::Wrap::no)),
      archiveNote_(new QWidget), flatTitle_(new QWidget), flatTitleText_(new ElidedLabel(Qt::ElideMiddle)),
      pathBar_(new Breadcrumb([this](const QString &path) {
          pane_.navigation().navigate(path.toStdString());
          // The bar takes no keyboard: the folder it opened has it, as the listing does.
          if (actions_.focusListing)
              actions_.focusListing();
      })),
      filterBox_(new FilterBox), filter_(new QLineEdit), clearFilter_(new QToolButton)
{
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(10, 6, 10, 6);
    rows->setSpacing(6);
    rows->addLayout(buildRowOne());
    rows->addLayout(buildRowTwo());
    connectActions();

    showIdentity();
    showButtons();
    showRowTwo();
    showFilter();
}

PaneHeader::~PaneHeader() = default;

// The identity strip, then the buttons.
QHBoxLayout *PaneHeader::buildRowOne()
{
    const qreal ratio = devicePixelRatioF();
    const QColor buttonColor = palette().color(QPalette::ButtonText);
    identityRow_->setContentsMargins(0, 0, 0, 0);
    identityRow_->setSpacing(0);
    identity_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto *serverRow = new QHBoxLayout(serverForm_);
    serverRow->setContentsMargins(0, 0, 0, 0);
    serverRow->setSpacing(6);
    // Ignored lets the strip be narrower than its content asks for, so a long server title
    // shortens instead of widening the pane.
    serverForm_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *volumeRow = new QHBoxLayout(volumeForm_);
    volumeRow->setContentsMargins(0, 0, 0, 0);
    volumeRow->setSpacing(6);
    volumesMenu_->setToolTip(translated("Mounted volumes, and what is left on this one"));
    volumeRow->addWidget(volumesMenu_);
    volumeRow->addWidget(freeSpace_);
    readOnly_->setPalette(tinted(readOnly_->palette(), PromptParts::warningColor));
    volumeRow->addWidget(readOnly_);
    volumeRow->addStretch(1);
    // Both forms sit in the strip with the same stretch; showIdentity shows exactly one of them at
    // a time.
    identityRow_->addWidget(serverForm_, 1);
    identityRow_->addWidget(volumeForm_, 1);

    // Made without help text: showButtons sets the tooltip, which depends on whether hidden files
    // are shown.
    hiddenFiles_ =
        symbolButton(QStringLiteral("eye.slash"), translated("Show hidden files"), {}, ratio, buttonColor);
    hiddenFiles_->setCheckable(true);
    remember_ = symbolButton(QStringLiteral("star"), translated("Remember this folder"),
                             translated("Remember this folder"), ratio, buttonColor);
    newFolder_ = symbolButton(QStringLiteral("folder.badge.plus"), translated("New folder"),
                              translated("New folder"), ratio, buttonColor);
    refresh_ = symbolButton(QStringLiteral("arrow.clockwise"), translated("Refresh"), translated("Refresh"),
                            ratio, buttonColor);
    // The accessible name stays empty until showButtons knows the profile, because it names the
    // server.
    disconnect_ =
        symbolButton(QStringLiteral("eject"), {},
                     translated("Disconnect. Transfers already queued keep running."), ratio, buttonColor);
    QWidget *buttons = group({hiddenFiles_, remember_, newFolder_, refresh_, disconnect_}, 12);

    auto *rowOne = new QHBoxLayout;
    rowOne->setSpacing(10);
    // Only the strip stretches, so in a narrow pane it gives up width while the buttons keep
    // theirs.
    rowOne->addWidget(identity_, 1);
    rowOne->addSpacing(4);
    rowOne->addWidget(buttons, 0);
    return rowOne;
}

// History, the archive note, the flat view's title or the path bar, and the filter.
QHBoxLayout *PaneHeader::buildRowTwo()
{
    const qreal ratio = devicePixelRatioF();
    const QColor buttonColor = palette().color(QPalette::ButtonText);
    back_ = symbolButton(QStringLiteral("chevron.backward"), translated("Back"), translated("Back"), ratio,
                         buttonColor);
    up_ = symbolButton(QStringLiteral("chevron.up"), translated("Enclosing folder"),
                       translated("Enclosing folder"), ratio, buttonColor);
    QWidget *history = group({back_, up_}, 10);

    buildArchiveNote();
    buildFlatTitle();
    // The path bar gives way to the filter field first, but keeps enough to show the folder's own name begin.
    pathBar_->setMinimumWidth(80);

    buildFilterBox();

    auto *rowTwo = new QHBoxLayout;
    rowTwo->setSpacing(10);
    rowTwo->addWidget(history);
    rowTwo->addWidget(archiveNote_);
    // The flat title and the path bar share one place with equal stretch; showRowTwo hides one
    // whenever it shows the other.
    rowTwo->addWidget(flatTitle_, 1);
    rowTwo->addWidget(pathBar_, 1);
    rowTwo->addWidget(filterBox_);
    return rowTwo;
}

void PaneHeader::buildArchiveNote()
{
    const qreal ratio = devicePixelRatioF();
    const QColor secondary = PromptParts::secondaryColor(palette());
    const QFont caption = PromptParts::font(PromptParts::TextStyle::caption);
    auto *archiveRow = new QHBoxLayout(archiveNote_);
    archiveRow->setContentsMargins(0, 0, 0, 0);
    archiveRow->setSpacing(6);
    auto *archiveText =
        PromptParts::label(translated("Inside an archive — read only"), PromptParts::TextStyle::caption,
                           PromptParts::Tone::primary, PromptParts::Wrap::no);
    leaveArchive_ = PromptParts::linkButton(translated("Leave"));
    leaveArchive_->setFont(caption);
    archiveRow->addWidget(symbolLabel(QStringLiteral("doc.zipper"), smallSymbolSide, secondary, ratio));
    archiveRow->addWidget(archiveText);
    archiveRow->addWidget(leaveArchive_);
    archiveNote_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

void PaneHeader::buildFlatTitle()
{
    const qreal ratio = devicePixelRatioF();
    const QColor secondary = PromptParts::secondaryColor(palette());
    const QFont caption = PromptParts::font(PromptParts::TextStyle::caption);
    auto *flatRow = new QHBoxLayout(flatTitle_);
    flatRow->setContentsMargins(0, 0, 0, 0);
    flatRow->setSpacing(6);
    leaveFlat_ = PromptParts::linkButton(translated("Leave"));
    leaveFlat_->setFont(caption);
    flatRow->addWidget(symbolLabel(QStringLiteral("list.bullet.indent"), smallSymbolSide, secondary, ratio));
    // The text takes the spare width and shortens in the middle, so the beginning and the end of a
    // long title stay readable and "Leave" stays next to it.
    flatRow->addWidget(flatTitleText_, 1);
    flatRow->addWidget(leaveFlat_);
    flatTitle_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void PaneHeader::buildFilterBox()
{
    const qreal ratio = devicePixelRatioF();
    const QColor secondary = PromptParts::secondaryColor(palette());
    auto *filterRow = new QHBoxLayout(filterBox_);
    filterRow->setContentsMargins(6, 3, 6, 3);
    filterRow->setSpacing(4);
    filterRow->addWidget(
        symbolLabel(QStringLiteral("line.3.horizontal.decrease.circle"), 14, secondary, ratio));
    filter_->setFrame(false);
    // The rounded box already outlines the field, so the focus ring macOS draws around a line edit
    // is turned off along with the frame.
    filter_->setAttribute(Qt::WA_MacShowFocusRect, false);
    filter_->setPlaceholderText(translated("Filter this folder"));
    filter_->setAccessibleName(translated("Filter"));
    filter_->setToolTip(
        translated("Narrows what is listed. Only this folder is searched, never the server."));
    // Without a transparent base the line edit would paint its own background over the fill of the
    // box.
    QPalette transparent = filter_->palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    filter_->setPalette(transparent);
    // Lets eventFilter see Return, Enter and Escape before the line edit does.
    filter_->installEventFilter(this);
    filterRow->addWidget(filter_, 1);
    clearFilter_->setAutoRaise(true);
    clearFilter_->setFocusPolicy(Qt::NoFocus); // a click leaves the focus where it is
    clearFilter_->setIcon(SymbolIcons::tintedIcon(QStringLiteral("xmark.circle.fill"), secondary, ratio));
    clearFilter_->setIconSize(QSize(12, 12));
    clearFilter_->setAccessibleName(translated("Clear filter"));
    filterRow->addWidget(clearFilter_);
    filterBox_->setMinimumWidth(96);
    filterBox_->setMaximumWidth(200);
    filterBox_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Each action starts its work and returns at once.
void PaneHeader::connectActions()
{
    // toggled also fires when code changes the state, not only on a click, which is why
    // showButtons blocks the button's signals while it sets it.
    connect(hiddenFiles_, &QToolButton::toggled, this,
            [this](bool on) { pane_.display().setShowsHiddenFiles(on); });
    connect(remember_, &QToolButton::clicked, this, [this] {
        if (!actions_.rememberFolder)
            return;
        // The continuation is bound to the header: it runs in the header's thread and is dropped
        // if the header goes first. The message is handed on even when there is none, so
        // reportFailure has to accept an empty optional.
        actions_.rememberFolder(pane_).then(this, [this](std::optional<QString> message) {
            if (actions_.reportFailure)
                actions_.reportFailure(std::move(message));
        });
    });
    connect(newFolder_, &QToolButton::clicked, this, [this] {
        if (actions_.newFolder)
            actions_.newFolder();
    });
    connect(refresh_, &QToolButton::clicked, this, [this] { pane_.navigation().reload(false); });
    connect(back_, &QToolButton::clicked, this, [this] { pane_.navigation().goBack(); });
    connect(up_, &QToolButton::clicked, this, [this] { pane_.navigation().goToEnclosingFolder(); });
    connect(leaveArchive_, &QPushButton::clicked, this, [this] { pane_.navigation().leaveArchive(); });
    connect(leaveFlat_, &QPushButton::clicked, this, [this] { pane_.flat().leave(); });
    // textEdited fires for typing but not for setText, so the text showFilter writes does not come
    // back here as a new filter.
    connect(filter_, &QLineEdit::textEdited, this,
            [this](const QString &text) { pane_.display().setFilter(text.toStdString()); });
    // Only the model is cleared; the field and this button follow through the changed signal and
    // showFilter.
    connect(clearFilter_, &QToolButton::clicked, this, [this] { pane_.display().setFilter({}); });
    connect(&pane_, &PaneModel::changed, this,
            [this](PaneModel::Field field) { paneChanged(static_cast<int>(field)); });
    // The flat view's title decides both the form of the identity strip and whether row two shows
    // the path bar, so one change redraws several parts.
    connect(&pane_.flat(), &PaneFlatView::changed, this, [this](PaneFlatView::Field field) {
        if (field == PaneFlatView::Field::title) {
            showIdentity();
            showButtons();
            showRowTwo();
        }
    });
    // A change of the history alone may turn Back on or off, which showRowTwo decides.
    connect(&pane_.history(), &PaneHistory::changed, this, &PaneHeader::showRowTwo);
    connect(&pane_, &PaneModel::requested, this, [this](PaneModel::Request request) {
        if (request == PaneModel::Request::focusFilter)
            filter_->setFocus(Qt::ShortcutFocusReason);
    });
    connect(&volumes_, &VolumesModel::volumesChanged, this, &PaneHeader::showIdentity);
    // Every listing reads the figure again: a copy that filled the disk shows, and so does a reload.
    connect(&pane_, &PaneModel::folderListed, this, [this] {
        // isHidden asks whether the form itself was hidden. isVisible would also be false while a
        // parent is hidden, and a listing that ends in a pane out of sight would then leave an old
        // figure.
        if (!volumeForm_->isHidden())
            if (const auto volume = volumes_.volumeContaining(pane_.location()))
                showFolderFreeSpace(*volume);
    });
}

// Finds a shown button by its accessible name at any depth below the header. The name has to be in
// the language shown, as the names are translated. Visibility is judged relative to the header, so
// it works before the window is shown; a hidden button, such as Disconnect without a profile,
// gives null.
QToolButton *PaneHeader::button(const QString &accessibleName) const
{
    for (QToolButton *button : findChildren<QToolButton *>())
        if (button->accessibleName() == accessibleName && button->isVisibleTo(this))
            return button;
    return nullptr;
}

QString PaneHeader::spokenDescription() const
{
    // Joins the title and "remote" or "local", then the protocol and the environment when there is
    // a profile. A folder of this computer without one gives something like "Documents, local".
    QStringList parts{qt(pane_.remoteTitle().value_or(pane_.title())),
                      pane_.isRemote() ? translated("remote") : translated("local")};
    if (const auto &profile = pane_.profile()) {
        parts << protocolLabel(profile->endpoint.transferProtocol)
              << EnvironmentBadge::spokenText(profile->environment);
    }
    return parts.join(QStringLiteral(", "));
}

void PaneHeader::paneChanged(int changed)
{
    using Field = PaneModel::Field;
    // Maps each field to the parts that read it. A field the header does not draw falls to the
    // default and costs nothing.
    switch (static_cast<Field>(changed)) {
    case Field::isRemote:
    case Field::beforeArchive:
    case Field::remoteTitle:
    case Field::profile:
        showIdentity();
        showButtons();
        showRowTwo();
        break;
    case Field::location:
        showIdentity();
        // Of the buttons only the star depends on the folder, so the others are left alone.
        showRemembered();
        showRowTwo();
        break;
    case Field::showsHiddenFiles:
        hiddenFilesChanged();
        showButtons();
        break;
    case Field::filter:
        showFilter();
        break;
    default:
        break;
    }
}

void PaneHeader::showIdentity()
{
    // A flat view or an archive uses this form even on this computer, with the drive symbol in
    // place of the network one. The volume form is left for ordinary local folders.
    const bool serverForm = pane_.isRemote() || pane_.flat().title() || pane_.beforeArchive();
    serverForm_->setVisible(serverForm);
    volumeForm_->setVisible(!serverForm);
    identity_->setAccessibleName(spokenDescription());
    if (serverForm) {
        auto *row = static_cast<QHBoxLayout *>(serverForm_->layout());
        // The row is built anew each time. takeAt hands over the layout item but not its widget,
        // so both are deleted here; the stretch at the end has no widget, and deleting null does
        // nothing.
        while (QLayoutItem *item = row->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const QColor secondary = PromptParts::secondaryColor(palette());
        row->addWidget(
            symbolLabel(pane_.isRemote() ? QStringLiteral("network") : QStringLiteral("internaldrive"),
                        smallSymbolSide, secondary, devicePixelRatioF()));
        auto *title = new ElidedLabel(Qt::ElideRight);
        QFont font = PromptParts::font(PromptParts::TextStyle::caption);
        font.setWeight(QFont::Medium);
        title->setFont(font);
        title->setFullText(qt(pane_.remoteTitle().value_or(pane_.title())));
        // The title shortens when the strip is narrow; the protocol and badge follow it closely.
        title->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        row->addWidget(title);
        // Without a profile the strip ends after the title, with neither protocol nor badge.
        if (const auto &profile = pane_.profile()) {
            const TransferProtocol protocol = profile->endpoint.transferProtocol;
            auto *label = PromptParts::label(protocolLabel(protocol), PromptParts::TextStyle::caption,
                                             PromptParts::Tone::secondary, PromptParts::Wrap::no);
            if (protocolIsWarning(protocol))
                label->setPalette(tinted(label->palette(), PromptParts::warningColor));
            label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
            row->addWidget(label);
            row->addWidget(new EnvironmentBadge(profile->environment), 0, Qt::AlignVCenter);
        }
        row->addStretch(1);
        return;
    }
    const auto volume = volumes_.volumeContaining(pane_.location());
    volumesMenu_->setCurrent(volume);
    volumesMenu_->setAccessibleName(volume ? VolumesMenu::accessibilityLabel(*volume)
                                           : translated("Volumes"));
    freeSpace_->setVisible(volume.has_value());
    readOnly_->setVisible(volume && volume->isReadOnly);
    // Makes a reading already under way out of date, even when no volume is found below and no new
    // one starts.
    freeSpaceReading_.advance();
    if (volume) {
        // The volume's own figure shows at once, and the reading for the folder replaces it when
        // it arrives.
        freeSpace_->setText(freeSpaceLabel(*volume));
        showFolderFreeSpace(*volume);
    }
}

// Asks for the free space at the pane's folder away from the GUI thread, since a slow disk or
// network mount can hold the answer up. The folder is copied when the reading starts. Each call
// takes a new ticket: if folder A gets ticket 4 and folder B ticket 5, an answer for A that
// arrives late is no longer current and is thrown away.
void PaneHeader::showFolderFreeSpace(const VolumesModel::Volume &volume)
{
    const std::int64_t ticket = freeSpaceReading_.advance();
    runInBackground(
        this, [folder = pane_.location()](std::stop_token) { return FreeSpace::of(folder); },
        [this, ticket, volume](const Outcome<std::optional<FreeSpace::Sizes>> &sizes) {
            // A reading that failed or brought no sizes leaves the figure already shown.
            if (!freeSpaceReading_.isCurrent(ticket) || !sizes.succeeded() || !sizes.value())
                return;
            // Only the number is replaced in a copy of the volume, so this figure is worded by the
            // same function as the first one.
            VolumesModel::Volume holding = volume;
            holding.freeBytes = sizes.value()->freeBytes;
            freeSpace_->setText(freeSpaceLabel(holding));
        });
}

void PaneHeader::showButtons()
{
    const bool shown = pane_.display().showsHiddenFiles();
    {
        // Without the blocker setChecked would emit toggled and send the value back to the model
        // it was just read from.
        const QSignalBlocker quiet(hiddenFiles_);
        hiddenFiles_->setChecked(shown);
    }
    hiddenFiles_->setIcon(SymbolIcons::tintedIcon(shown ? QStringLiteral("eye") : QStringLiteral("eye.slash"),
                                                  palette().color(QPalette::ButtonText),
                                                  devicePixelRatioF()));
    hiddenFiles_->setToolTip(shown ? translated("Hide hidden files") : translated("Show hidden files"));
    remember_->setVisible(pane_.isRemote());
    // The star shows on a server even when no action was given for it, but cannot be pressed then.
    remember_->setEnabled(static_cast<bool>(actions_.rememberFolder));
    showRemembered();
    const auto &profile = pane_.profile();
    disconnect_->setVisible(profile.has_value());
    // Drops the connection made by the previous call. Otherwise each redraw would add one, and
    // after three redraws a single click would disconnect three times, perhaps from earlier
    // profiles too.
    disconnect_->disconnect(this);
    if (profile) {
        disconnect_->setAccessibleName(translated("Disconnect from %1").arg(qt(profile->name)));
        // The profile the header showed when it was drawn, whatever the pane shows by the time of the click.
        connect(disconnect_, &QToolButton::clicked, this, [this, shown = *profile] {
            if (actions_.disconnect)
                actions_.disconnect(shown);
        });
    }
}

void PaneHeader::rememberedFoldersChanged()
{
    // None of the signals connected here reports a change in the favourites, so the owner of the
    // header has to call this for the star to follow.
    showRemembered();
}

// The star is filled while the folder is a favourite of the server.
void PaneHeader::showRemembered()
{
    // The profile is tested before the question is asked, so a true result also means there is a
    // profile, and the tooltip below can use its name.
    const bool remembered = actions_.isRemembered && pane_.profile() && actions_.isRemembered(pane_);
    remember_->setIcon(
        SymbolIcons::tintedIcon(remembered ? QStringLiteral("star.fill") : QStringLiteral("star"),
                                palette().color(QPalette::ButtonText), devicePixelRatioF()));
    remember_->setToolTip(remembered
                              ? translated("This folder is a favourite of %1").arg(qt(pane_.profile()->name))
                              : translated("Remember this folder"));
}

void PaneHeader::showRowTwo()
{
    // Back is off when there is no earlier folder to return to.
    back_->setEnabled(!pane_.history().earlier().empty());
    archiveNote_->setVisible(pane_.beforeArchive().has_value());
    const auto &flat = pane_.flat().title();
    flatTitle_->setVisible(flat.has_value());
    pathBar_->setVisible(!flat.has_value());
    // The member was created as an ElidedLabel in the constructor, which is what makes this cast
    // valid.
    if (flat)
        static_cast<ElidedLabel *>(flatTitleText_)->setFullText(qt(*flat));
    else
        pathBar_->setLocation(qt(pane_.location()));
}

void PaneHeader::showFilter()
{
    const QString text = qt(pane_.display().filter());
    // setText puts the cursor at the end and clears the undo history. While the user types, the
    // model hands back the text the field already has, and skipping it keeps the cursor in place
    // in the middle of a word.
    if (filter_->text() != text)
        filter_->setText(text);
    clearFilter_->setVisible(!text.isEmpty());
}

void PaneHeader::hiddenFilesChanged()
{
    // Runs when hidden files are turned on as well as off. A mark kept on an entry that is no
    // longer listed would still count without being seen.
    pane_.marks().replaceMarks({});
    pane_.selection().keepCursorValid({});
}

bool PaneHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == filter_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // These keys end the filtering and give the keyboard back to the listing. Return and Enter
        // keep the filter, Escape empties it first.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            if (key == Qt::Key_Escape)
                pane_.display().setFilter({});
            filter_->clearFocus();
            if (actions_.focusListing)
                actions_.focusListing();
            // The key stops here, so neither the line edit nor a default button of the window acts
            // on it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PaneHeader::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The eye and the star are images tinted with the palette's colour at the time they were
    // drawn, so a switch between light and dark needs them drawn again.
    if (event->type() == QEvent::PaletteChange)
        showButtons();
}

} // namespace corvane
