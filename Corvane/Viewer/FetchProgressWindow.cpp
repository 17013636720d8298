/*
 * Fetches a remote file while the caller waits, with a progress window that appears only if the
 * fetch takes a while. waitForPromisedFile starts the fetch and runs a local event loop until the
 * progress object reports that it has finished. The window redraws on each progressed signal, and
 * its Cancel button only asks the fetch to stop; the wait still ends through the finished signal.
 */
#include "Corvane/Viewer/FetchProgressWindow.h"

#include "TransferCore/Listing/ByteCountText.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace corvane {
namespace {

// The bar counts in thousandths, since its range is an int and files are not.
constexpr int barSteps = 1000;

QString byteText(std::int64_t bytes)
{
    return QString::fromStdString(byteCountText(bytes));
}

} // namespace

FetchProgressWindow::FetchProgressWindow(const QString &name, PromiseProgress &progress, QWidget *parent)
    : QDialog(parent), progress_(progress)
{
    setWindowTitle(tr("Fetching from the Server"));
    setWindowModality(Qt::ApplicationModal);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto *title = new QLabel(tr("Fetching %1").arg(name), this);
    // The name comes from the remote entry; as plain text, any markup in it is shown literally.
    title->setTextFormat(Qt::PlainText);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    column->addWidget(title);

    bar_ = new QProgressBar(this);
    bar_->setTextVisible(false);
    bar_->setMinimumWidth(320);
    column->addWidget(bar_);

    auto *buttons = new QHBoxLayout;
    count_ = new QLabel(this);
    count_->setTextFormat(Qt::PlainText);
    buttons->addWidget(count_, 1);
    cancel_ = new QPushButton(tr("Cancel"), this);
    // Otherwise pressing Enter in the dialog could trigger Cancel.
    cancel_->setAutoDefault(false);
    buttons->addWidget(cancel_);
    column->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, &FetchProgressWindow::reject);
    connect(&progress_, &PromiseProgress::progressed, this, &FetchProgressWindow::showProgress);
    // Fills the bar and count before the first progress signal arrives.
    showProgress();
}

// Escape and the window's close button arrive here as well. QDialog::reject is deliberately not
// called, so the window stays up until the fetch has really ended; the disabled button shows that
// the request was taken.
void FetchProgressWindow::reject()
{
    progress_.cancel();
    cancel_->setEnabled(false);
}

void FetchProgressWindow::showProgress()
{
    const std::int64_t total = progress_.totalUnitCount();
    const std::int64_t done = progress_.completedUnitCount();
    if (total < 0) {
        // No size: the bar moves without an end.
        bar_->setRange(0, 0);
        count_->setText(byteText(done));
        return;
    }
    bar_->setRange(0, barSteps);
    // Multiplied before dividing, as integer division would otherwise give 0 until the end: 512 of
    // 2048 bytes gives 250 steps. More bytes than announced are capped at a full bar, and an empty
    // file shows as full instead of dividing by zero.
    bar_->setValue(total == 0 ? barSteps : static_cast<int>(std::min(done, total) * barSteps / total));
    count_->setText(tr("%1 of %2").arg(byteText(done), byteText(total)));
}

std::optional<QUrl> waitForPromisedFile(const RemoteEntry &entry, const std::string &path,
                                        std::shared_ptr<FileService> service,
                                        const std::filesystem::path &folder, PromiseReport report,
                                        QWidget *parent)
{
    // Shared with the callback, which keeps its own hold on the result.
    auto result = std::make_shared<std::optional<QUrl>>();
    const std::shared_ptr<PromiseProgress> progress = fetchPromisedFile(
        [result](const std::optional<QUrl> &file, const std::optional<TransferError> &) { *result = file; },
        entry, path, std::move(service), folder, std::move(report));
    // Declared after progress and so destroyed before it, which the window needs because it keeps
    // only a reference.
    FetchProgressWindow window(QString::fromStdString(entry.name), *progress, parent);
    QEventLoop loop;
    QObject::connect(progress.get(), &PromiseProgress::finished, &loop, &QEventLoop::quit);
    // A fetch that ends within the delay shows no window. The captured locals stay valid because
    // loop.exec() below keeps this function from returning, and the timer is dropped if the window
    // goes first.
    QTimer::singleShot(FetchProgressWindow::showDelayMs, &window, [&window, &progress] {
        if (!progress->isFinished())
            window.show();
    });
    loop.exec();
    // Empty when the fetch delivered no file.
    return *result;
}

} // namespace corvane
