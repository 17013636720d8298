#pragma once

// The server sidebar over a whole application model in a private home, its database written beside the
// model by a second store (as another writer would) and read back with the sqlite3 tool; and the list and
// menus as text, for readable expectations.

#include "Corvane/App/AppDatabase.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Sidebar/SidebarItems.h"
#include "Corvane/Sidebar/SidebarView.h"
#include "SQLiteStore/SQLiteProfileStore.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/SQLiteStore/SqliteCli.h"

#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace corvane::test {

// The list as "Title: row, row | Title: …", the empty line as "(No servers yet)".
inline std::string outline(const SidebarItems &items)
{
    std::string text;
    for (int section = 0; section < items.rowCount(); ++section) {
        const QModelIndex header = items.index(section, 0);
        text += (section ? " | " : "") + header.data().toString().toStdString() + ":";
        for (int row = 0; row < items.rowCount(header); ++row) {
            const QModelIndex index = items.index(row, 0, header);
            const std::string shown = index.data().toString().toStdString();
            text += (row ? ", " : " ") +
                    (items.kind(index) == SidebarItems::Kind::emptyLine ? "(" + shown + ")" : shown);
        }
    }
    return text;
}

// A menu as "Item | Item (off) | - | Submenu[Item, -, Item]".
inline std::string menuText(const QMenu &menu)
{
    std::string text;
    for (const QAction *action : menu.actions()) {
        if (!text.empty())
            text += menu.parent() && qobject_cast<const QMenu *>(menu.parent()) ? ", " : " | ";
        if (action->isSeparator()) {
            text += "-";
            continue;
        }
        text += action->text().toStdString();
        if (action->menu())
            text += "[" + menuText(*action->menu()) + "]";
        else if (!action->isEnabled())
            text += " (off)";
    }
    return text;
}

// The action reached through the titles of `path` (submenus first), or nullptr.
inline QAction *menuAction(const QMenu &menu, std::initializer_list<const char *> path)
{
    const QMenu *current = &menu;
    QAction *found = nullptr;
    for (const char *title : path) {
        found = nullptr;
        if (!current)
            return nullptr;
        for (QAction *action : current->actions())
            if (action->text() == QString::fromUtf8(title))
                found = action;
        if (!found)
            return nullptr;
        current = found->menu();
    }
    return found;
}

// The button of `box` titled `title`, or nullptr (with a failure).
inline QPushButton *buttonTitled(const QMessageBox &box, const QString &title)
{
    for (QAbstractButton *button : box.buttons())
        if (button->text() == title)
            return qobject_cast<QPushButton *>(button);
    ADD_FAILURE() << "no button " << title.toStdString();
    return nullptr;
}

inline ConnectionProfile sidebarProfile(std::string name, std::string host,
                                        TransferProtocol protocol = TransferProtocol::sftp,
                                        std::optional<Uuid> group = std::nullopt)
{
    return ConnectionProfile({.id = Uuid::random(),
                              .name = std::move(name),
                              .endpoint = Endpoint{std::move(host), 22, protocol},
                              .username = "deploy",
                              .remotePath = "/srv",
                              .groupID = group});
}

template <typename T> void awaitFuture(const QFuture<T> &future)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 30000)) << "the operation never ended";
}

class SidebarFixture {
public:
    SidebarFixture() { model->profiles().setFilter({}); }

    std::string cli(const std::string &sql) const { return sqliteCli(home.database(), sql); }
    // Shows what the database holds now.
    void reload() { awaitFuture(model->profiles().reload()); }
    // Waits, turning the event loop, for `done`.
    template <typename Done> static bool eventually(Done done) { return QTest::qWaitFor(done, 30000); }

    // The sidebar, shown at a sidebar's size.
    SidebarView &shownView()
    {
        if (!view) {
            view.reset(makeSidebar(*model));
            view->resize(280, 520);
            view->show();
        }
        return *view;
    }

    AppHome home;
    TestApplication application;
    std::unique_ptr<AppModel> model = std::make_unique<AppModel>();
    // Another writer of the application's database.
    SQLiteProfileStore store{home.database()};
    std::unique_ptr<SidebarView> view;
};

} // namespace corvane::test
