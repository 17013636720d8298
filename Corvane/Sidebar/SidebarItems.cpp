/*
 * Presents the profiles model's groups and servers as a two-level tree and tells what each index
 * stands for. sectionsNow copies the groups and the servers that pass the filter into sections_,
 * and row counts, row kinds and the pointers handed out come from that copy until rebuild replaces
 * it within a model reset. An index holds only a number in its internal id, which index() writes
 * and sectionOf and parent() decode. Connection state is not copied: it is asked of the connection
 * model at each call.
 */
#include "Corvane/Sidebar/SidebarItems.h"

#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Widgets/EnvironmentBadge.h"

namespace corvane {

namespace {

// A section's index carries no id; a row's carries its section's position plus one.
constexpr quintptr sectionId = 0;

} // namespace

QString SidebarItems::protocolLabel(TransferProtocol protocol)
{
    switch (protocol) {
    case TransferProtocol::sftp:
        return QStringLiteral("SFTP");
    case TransferProtocol::ftp:
        return QStringLiteral("FTP (not encrypted)");
    case TransferProtocol::ftpsExplicit:
        return QStringLiteral("FTPS explicit");
    case TransferProtocol::ftpsImplicit:
        return QStringLiteral("FTPS implicit");
    case TransferProtocol::scp:
        return QStringLiteral("SCP (runs commands)");
    }
    return {};
}

QString SidebarItems::environmentWord(ServerEnvironment environment)
{
    return EnvironmentBadge::spokenText(environment);
}

QString SidebarItems::title(const ConnectionProfile &profile)
{
    return QString::fromStdString(profile.name.empty() ? profile.endpoint.host : profile.name);
}

QString SidebarItems::accessibilityLabel(const ConnectionProfile &profile, bool connected)
{
    QString label = QString::fromStdString(profile.name) + QStringLiteral(", ") +
                    protocolLabel(profile.endpoint.transferProtocol) + QStringLiteral(", ") +
                    environmentWord(profile.environment);
    if (profile.endpoint.transferProtocol == TransferProtocol::ftp)
        label += tr(", not encrypted");
    if (connected)
        label += tr(", connected");
    return label;
}

SidebarItems::SidebarItems(ProfilesModel &profiles, ConnectionModel &connections, QObject *parent)
    : QAbstractItemModel(parent), profiles_(profiles), connections_(connections)
{
    for (auto changed :
         {&ProfilesModel::profilesChanged, &ProfilesModel::groupsChanged, &ProfilesModel::filterChanged})
        connect(&profiles_, changed, this, &SidebarItems::rebuild);
    // The rows read the connection state when they are drawn; a change only needs them drawn again.
    for (auto changed : {&ConnectionModel::connectedChanged, &ConnectionModel::connectingCountChanged})
        connect(&connections_, changed, this, [this] {
            // One range per section, since both corners of dataChanged must have the same parent.
            // A section without rows is skipped, as its last row would be -1.
            for (int section = 0; section < rowCount(); ++section) {
                const QModelIndex parent = index(section, 0);
                if (const int rows = rowCount(parent))
                    emit dataChanged(index(0, 0, parent), index(rows - 1, 0, parent));
            }
        });
    // The first fill needs no reset: no view can be showing the model while it is still being
    // constructed.
    sections_ = sectionsNow();
}

std::vector<SidebarItems::Section> SidebarItems::sectionsNow() const
{
    std::vector<Section> sections;
    for (const BookmarkGroup &group : profiles_.groups())
        sections.push_back({group, profiles_.profilesInGroup(group.id), false});
    // The last section takes the servers without a group. Its empty line depends on the whole
    // filtered list, not on this section: if only grouped servers pass, the section has no rows
    // and no line either.
    sections.push_back(
        {std::nullopt, profiles_.profilesInGroup(std::nullopt), profiles_.filteredProfiles().empty()});
    return sections;
}

void SidebarItems::rebuild()
{
    // The copy may change only between the begin and end calls, so that views drop their old
    // indexes. Pointers from profile() and group() point into sections_ and are dead after this.
    beginResetModel();
    sections_ = sectionsNow();
    endResetModel();
}

const SidebarItems::Section *SidebarItems::sectionOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    // A section is found by its own row, a row below it by its id less one: id 3 means the section
    // at position 2.
    const std::size_t position =
        index.internalId() == sectionId ? static_cast<std::size_t>(index.row()) : index.internalId() - 1;
    return position < sections_.size() ? &sections_[position] : nullptr;
}

QString SidebarItems::sectionTitle(const Section &section) const
{
    if (section.group)
        return QString::fromStdString(section.group->name);
    return profiles_.groups().empty() ? tr("Servers") : tr("Ungrouped");
}

SidebarItems::Kind SidebarItems::kind(const QModelIndex &index) const
{
    // An invalid index also has the internal id 0 and would count as a section here, so profile(),
    // group() and data() check validity first.
    if (index.internalId() == sectionId)
        return Kind::section;
    const Section *section = sectionOf(index);
    // The row after the last server is the empty line: with no servers, that is row 0.
    return section && static_cast<std::size_t>(index.row()) < section->servers.size() ? Kind::server
                                                                                      : Kind::emptyLine;
}

const ConnectionProfile *SidebarItems::profile(const QModelIndex &index) const
{
    if (!index.isValid() || kind(index) != Kind::server)
        return nullptr;
    return &sectionOf(index)->servers[static_cast<std::size_t>(index.row())];
}

const BookmarkGroup *SidebarItems::group(const QModelIndex &index) const
{
    if (!index.isValid() || kind(index) != Kind::section)
        return nullptr;
    const Section *section = sectionOf(index);
    return section && section->group ? &*section->group : nullptr;
}

bool SidebarItems::isConnected(const ConnectionProfile &profile) const
{
    return connections_.connected().contains(profile.id());
}

bool SidebarItems::isConnecting(const ConnectionProfile &profile) const
{
    const auto found = connections_.connectingCount().find(profile.id());
    // An entry whose count has fallen to zero does not count as connecting.
    return found != connections_.connectingCount().end() && found->second > 0;
}

QModelIndex SidebarItems::index(int row, int column, const QModelIndex &parent) const
{
    // hasIndex checks the row and column against rowCount and columnCount, so a position out of
    // range gives an invalid index.
    if (!hasIndex(row, column, parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, column, sectionId);
    // Adding one keeps the first section's rows apart from sectionId: rows below section 0 carry
    // 1, rows below section 2 carry 3.
    return createIndex(row, column, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex SidebarItems::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == sectionId)
        return {};
    // Undoes the numbering of index(): id 3 gives the section in row 2.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, sectionId);
}

int SidebarItems::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return static_cast<int>(sections_.size());
    // Servers and the empty line have nothing below them.
    if (parent.internalId() != sectionId)
        return 0;
    const Section *section = sectionOf(parent);
    return section ? static_cast<int>(section->servers.size()) + (section->showsEmptyLine ? 1 : 0) : 0;
}

int SidebarItems::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant SidebarItems::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::AccessibleDescriptionRole)
        return buttonLabel(index);
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    switch (kind(index)) {
    case Kind::section:
        return sectionTitle(*sectionOf(index));
    case Kind::server: {
        const ConnectionProfile &server = *profile(index);
        return role == Qt::DisplayRole ? title(server) : accessibilityLabel(server, isConnected(server));
    }
    case Kind::emptyLine:
        return tr("No servers yet");
    }
    return {};
}

QString SidebarItems::buttonLabel(const QModelIndex &index) const
{
    if (const BookmarkGroup *shown = group(index))
        return tr("Remove the group %1").arg(QString::fromStdString(shown->name));
    const ConnectionProfile *server = profile(index);
    // The same condition as SidebarRowDelegate::buttonRect, so a description is given just when
    // the row has a button. Keep the two in step.
    if (server && isConnected(*server) && !isConnecting(*server))
        return tr("Disconnect from %1").arg(QString::fromStdString(server->name));
    return {};
}

Qt::ItemFlags SidebarItems::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

} // namespace corvane
