#pragma once

// The server sidebar's list as an item model: one section per group of the user's, in the groups' order,
// then a last section, "Ungrouped" while any group exists and "Servers" when none does. A section's rows
// are the servers of its group that pass the filter; the last section ends with the line "No servers yet"
// whenever no server passes it. A group's section stays, empty, when none of its servers passes.
//
// Two levels: the sections at the top, their rows below. The lists are taken again from the profiles model
// whenever its profiles, groups or filter change (a reset); the connection model's changes only repaint the
// rows (their connected and connecting state is read at each paint). GUI thread only.

#include "TransferCore/Bookmarks/BookmarkGroup.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/ServerEnvironment.h"
#include "TransferCore/TransferProtocol.h"

#include <QAbstractItemModel>

#include <optional>
#include <vector>

namespace corvane {

class ConnectionModel;
class ProfilesModel;

class SidebarItems final : public QAbstractItemModel {
    Q_OBJECT
public:
    enum class Kind { section, server, emptyLine };

    // The protocol's label in rows and accessibility labels; never translated.
    static QString protocolLabel(TransferProtocol protocol);
    // "development", "staging", "production".
    static QString environmentWord(ServerEnvironment environment);
    // The server's name, or its host when the name is empty.
    static QString title(const ConnectionProfile &profile);
    // "<name>, <protocol label>, <environment word>", then ", not encrypted" for plain FTP, then
    // ", connected" while connected.
    static QString accessibilityLabel(const ConnectionProfile &profile, bool connected);

    // Both models must outlive this one.
    SidebarItems(ProfilesModel &profiles, ConnectionModel &connections, QObject *parent = nullptr);

    Kind kind(const QModelIndex &index) const;
    // The server of a server row; nullptr for any other index.
    const ConnectionProfile *profile(const QModelIndex &index) const;
    // The group of a group's section; nullptr for the last section and any row.
    const BookmarkGroup *group(const QModelIndex &index) const;
    bool isConnected(const ConnectionProfile &profile) const;
    bool isConnecting(const ConnectionProfile &profile) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    // Display: the section's title, the server's title, or the empty line. Accessible text: the row's
    // accessibility label (the display text for the others).
    QVariant data(const QModelIndex &index, int role) const override;
    // Accessible description: what the row's button does ("Remove the group <name>", "Disconnect from
    // <name>"), empty without one.
    // Rows are enabled and never selectable.
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Section {
        std::optional<BookmarkGroup> group;
        std::vector<ConnectionProfile> servers;
        bool showsEmptyLine = false;
    };

    void rebuild();
    std::vector<Section> sectionsNow() const;
    const Section *sectionOf(const QModelIndex &index) const;
    QString sectionTitle(const Section &section) const;
    QString buttonLabel(const QModelIndex &index) const;

    ProfilesModel &profiles_;
    ConnectionModel &connections_;
    std::vector<Section> sections_;
};

} // namespace corvane
