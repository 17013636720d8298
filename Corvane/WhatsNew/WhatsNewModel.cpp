/*
 * Decides at start which release notes to offer and holds the list being shown. The constructor
 * reads the notes, picks releases from the last seen and the running version, and then overwrites
 * the stored version. After that the list changes only through setReleases(), which
 * showRecentReleases() calls when the registered command runs.
 */
#include "Corvane/WhatsNew/WhatsNewModel.h"

#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Updates/UpdaterModel.h"
#include "Platform/UserDefaults.h"
#include "TransferCore/DecodingError.h"

#include <QFile>
#include <QLocale>

// The resources of a static library are registered only when something refers to them.
static void registerWhatsNewResource()
{
    // The macro declares a function of the global namespace, so it has to be used outside
    // `corvane`.
    Q_INIT_RESOURCE(WhatsNew);
}

namespace corvane {

namespace {

ReleaseNotes readNotes(const QString &path)
{
    if (path == WhatsNewModel::resourcePath)
        registerWhatsNewResource();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    try {
        return ReleaseNotes::decode(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const DecodingError &) {
        return {};
    }
}

} // namespace

const QString WhatsNewModel::resourcePath = QStringLiteral(":/WhatsNew.json");

WhatsNewModel::WhatsNewModel(UserDefaults &settings, Setup setup, QObject *parent)
    : QObject(parent), notes_(readNotes(setup.notesPath)), currentVersion_(std::move(setup.currentVersion)),
      language_(languageFor(setup.preferredLanguages))
{
    // Must be read before setText() below replaces it, or every start would look like a repeat of
    // the running version.
    const std::optional<std::string> lastSeen = settings.text(lastSeenVersionKey);
    const bool hasRunBefore = settings.fileExistedAtStart();
    releases_ = notes_.releasesToShow(lastSeen, hasRunBefore, currentVersion_);
    settings.setText(lastSeenVersionKey, currentVersion_);
}

WhatsNewModel::WhatsNewModel(UserDefaults &settings, QObject *parent)
    : WhatsNewModel(settings, Setup{resourcePath, UpdaterModel::currentVersion(), QLocale().uiLanguages()},
                    parent)
{}

std::string WhatsNewModel::languageFor(const QStringList &preferredLanguages)
{
    if (preferredLanguages.isEmpty())
        return "en";
    const QString &first = preferredLanguages.first();
    // The hyphen admits "pl-PL" but no longer code that merely begins with "pl". Only the first
    // entry counts: "de", "pl" gives "en".
    return first == QLatin1String("pl") || first.startsWith(QLatin1String("pl-")) ? "pl" : "en";
}

void WhatsNewModel::setReleases(std::vector<ReleaseNotes::Release> releases)
{
    if (releases == releases_)
        return;
    releases_ = std::move(releases);
    emit releasesChanged();
}

void WhatsNewModel::showRecentReleases()
{
    std::vector<ReleaseNotes::Release> recent = notes_.releasesBetween("0", currentVersion_);
    // Without this test, resize() would pad a list of two with an empty third release. With five
    // it keeps the first three.
    if (recent.size() > recentReleaseCount)
        recent.resize(recentReleaseCount);
    setReleases(std::move(recent));
}

void WhatsNewModel::registerCommands(CommandRegistry &registry)
{
    registry.add(MenuCommand::showWhatsNew, "what's new", [this] { showRecentReleases(); });
}

} // namespace corvane
