/*
 * Keeps a preview in step with the file under the cursor of the focused pane. Signals from the two
 * sides lead to followFocusedPane, which moves one connection to the focused pane's model and then
 * calls refresh. There bodyFor turns the model into a Body, and the stack shows either a sentence
 * or the preview. Showing the widget runs refresh as well, and hiding it takes the file away from
 * the preview.
 */
#include "Corvane/Viewer/QuickViewPane.h"

#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Preview/PreviewModel.h"
#include "Corvane/Viewer/QuickPreview.h"
#include "Corvane/Widgets/PromptParts.h"
#include "Corvane/Widgets/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane {

namespace {

constexpr int headerPadding = 8;
constexpr int symbolSide = 16;

} // namespace

// The checks go from the pane to the entry to its path, so a pane on a server gives localOnly even
// when its cursor is on no file.
QuickViewPane::Body QuickViewPane::bodyFor(const PaneModel &pane)
{
    if (!isOnLocalDisk(pane))
        return {Body::Kind::localOnly, {}};
    const std::optional<RemoteEntry> entry = pane.selection().cursorEntry();
    if (!entry || entry->kind != RemoteEntry::Kind::file)
        return {Body::Kind::noFile, {}};
    const std::optional<std::string> path = pane.fullPath(*entry);
    if (!path)
        return {Body::Kind::noFile, {}};
    return {Body::Kind::preview, QString::fromStdString(*path)};
}

QString QuickViewPane::sentence(Body::Kind kind)
{
    if (kind == Body::Kind::localOnly)
        return tr("Quick view shows files on this computer. Use Preview to fetch one from a server.");
    // Serves every kind but localOnly; refresh asks for a sentence only when the body is no
    // preview.
    return tr("Put the cursor on a file.");
}

QuickViewPane::QuickViewPane(PaneSides &sides, std::function<void()> close, QWidget *parent)
    : QWidget(parent), sides_(sides), closeQuickView_(std::move(close))
{
    setMinimumWidth(minimumPaneWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(headerPadding, headerPadding, headerPadding, headerPadding);
    header->setSpacing(6);
    const QColor secondary = PromptParts::secondaryColor(palette());
    auto *eye = new QLabel;
    eye->setPixmap(SymbolIcons::tinted(QStringLiteral("eye"), QSize(symbolSide, symbolSide),
                                       devicePixelRatioF(), secondary));
    eye->setAccessibleName(QString());
    header->addWidget(eye);
    QFont titleFont = PromptParts::font(PromptParts::TextStyle::caption);
    titleFont.setWeight(QFont::Medium);
    auto *title = new QLabel(tr("Quick view"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch(1);
    close_ = new QToolButton;
    close_->setAutoRaise(true);
    // Without a focus policy, a click on the button leaves the keyboard focus where it was.
    close_->setFocusPolicy(Qt::NoFocus);
    close_->setIcon(SymbolIcons::tintedIcon(QStringLiteral("xmark"), palette().color(QPalette::ButtonText),
                                            devicePixelRatioF()));
    close_->setIconSize(QSize(symbolSide, symbolSide));
    close_->setAccessibleName(tr("Close quick view"));
    close_->setToolTip(tr("Close quick view"));
    // The callback is called unchecked, so the constructor has to be given a callable one.
    connect(close_, &QToolButton::clicked, this, [this] { closeQuickView_(); });
    header->addWidget(close_);
    // The header's widgets were made without a parent; joining the column's layout makes this pane
    // their parent and owner.
    column->addLayout(header);
    column->addWidget(PromptParts::divider());

    pages_ = new QStackedWidget;
    sentence_ = PromptParts::label({}, PromptParts::TextStyle::body, PromptParts::Tone::secondary);
    sentence_->setAlignment(Qt::AlignCenter);
    sentence_->setMargin(16);
    pages_->addWidget(sentence_);
    preview_ = new QuickPreview;
    pages_->addWidget(preview_);
    column->addWidget(pages_, 1);

    // Only a switch of the focused side matters here; changes within a side arrive through the
    // loop below.
    connect(&sides_, &PaneSides::changed, this, [this](PaneSides::Field field) {
        if (field == PaneSides::Field::focusedPaneIsLeft)
            followFocusedPane();
    });
    // Both sides are connected, so a change on the unfocused one also binds again, to the same
    // model.
    for (PaneTabsModel *side : {&sides_.left(), &sides_.right()})
        connect(side, &PaneTabsModel::changed, this, &QuickViewPane::followFocusedPane);
    // No signal has come yet, so the first binding is made by hand. The refresh inside returns
    // early, as a widget under construction is not visible.
    followFocusedPane();
}

QuickViewPane::~QuickViewPane() = default;

void QuickViewPane::followFocusedPane()
{
    // Without this, each call would add a connection, and panes that lost the focus would go on
    // triggering refresh. On the first call there is nothing to disconnect.
    disconnect(paneConnection_);
    // The cursor, the listing, the folder and the server all change what is under the cursor.
    paneConnection_ = connect(&sides_.focusedPane(), &PaneModel::changed, this, &QuickViewPane::refresh);
    refresh();
}

void QuickViewPane::refresh()
{
    // While hidden, body_ keeps its last value; showEvent brings it up to date.
    if (!isVisible())
        return;
    body_ = bodyFor(sides_.focusedPane());
    if (body_.kind != Body::Kind::preview) {
        preview_->setFile(QString(), nullptr);
        sentence_->setText(sentence(body_.kind));
        pages_->setCurrentWidget(sentence_);
        return;
    }
    preview_->setFile(body_.path, sides_.focusedPane().service());
    pages_->setCurrentWidget(preview_);
}

void QuickViewPane::showEvent(QShowEvent *event)
{
    // Qt marks the widget visible before it sends this event, so the refresh gets past its
    // isVisible check.
    QWidget::showEvent(event);
    refresh();
}

void QuickViewPane::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Nothing is read for a pane that is not seen, nor kept.
    preview_->setFile(QString(), nullptr);
}

} // namespace corvane
