// The sidebar's removal dialog and import previews as a user sees them: a removal over the sidebar, a preview
// with conflicts (toggle off and on), one read from a FileZilla file with a long list of left-out sites, one
// with a repeated identifier, and an empty one.

#include "Corvane/Profiles/ImportPreviewView.h"
#include "Corvane/Widgets/IconTheme.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Sidebar/SidebarTestSupport.h"
#include "tests/support/Screenshot.h"

#include <QCheckBox>
#include <QMessageBox>

namespace corvane {
namespace {

using test::sidebarProfile;

// GoogleTest builds a new object of this class for each test, so the constructor's work is done
// before the test body makes its first widget.
class SidebarDialogsScreenshots : public testing::Test {
protected:
    // The icons are installed here because widgets built later in the body are pictured as they
    // stand.
    SidebarDialogsScreenshots() { IconTheme::install(); }

    // An empty result from saveScreenshot counts as a failure. It is only an EXPECT, so one
    // picture that cannot be saved does not keep the later ones from being taken.
    static void shoot(QWidget &widget, const QString &name)
    {
        test::settleForPicture();
        EXPECT_FALSE(test::saveScreenshot(widget, name).isEmpty());
    }

    // Opens the preview of `preview` from the sidebar and shoots it.
    static ImportPreviewView &showPreview(SidebarView &view, ProfileImportPreview preview,
                                          const QString &name)
    {
        // The sheet is dereferenced in the next statement, so showImportPreview has to have made
        // it by the time it returns. The reference handed back is for use before
        // clearImportPreview is called.
        view.imports().showImportPreview(std::move(preview));
        ImportPreviewView &sheet = *view.imports().importPreviewSheet();
        shoot(sheet, name);
        return sheet;
    }

    // Builds one profile per name and derives its host from it: "build" gets the host
    // build.example.com.
    static std::vector<ConnectionProfile> servers(std::initializer_list<const char *> names)
    {
        std::vector<ConnectionProfile> made;
        for (const char *name : names)
            made.push_back(sidebarProfile(name, std::string(name) + ".example.com"));
        return made;
    }
};

TEST_F(SidebarDialogsScreenshots, RemovalAndImportPreviews)
{
    test::SidebarFixture fixture;
    const ConnectionProfile web = sidebarProfile("Web front (production)", "web1.example.com");
    fixture.store.saveProfile(web);
    fixture.store.saveProfile(sidebarProfile("Archive", "archive.example.com"));
    fixture.reload();
    SidebarView &view = fixture.shownView();

    view.askToRemove(web);
    ASSERT_NE(view.removalDialog(), nullptr);
    shoot(*view.removalDialog(), QStringLiteral("sidebar-remove-dialog"));
    // Cancel closes the dialog without removing anything, so it is out of the way before the
    // previews are opened.
    test::buttonTitled(*view.removalDialog(), "Cancel")->click();

    // Two new servers and three that clash with saved ones.
    ImportPreviewView &conflicts =
        showPreview(view, {servers({"build", "staging"}), servers({"web", "archive", "mail"}), {}, {}},
                    QStringLiteral("import-preview-conflicts"));
    // The click acts on the sheet already shown, so both pictures are of the same preview and
    // differ only in the toggle.
    conflicts.replaceToggle()->click();
    shoot(conflicts, QStringLiteral("import-preview-conflicts-replacing"));
    view.imports().clearImportPreview();

    ProfileImportPreview filezilla{servers({"Shop", "Printer"}), {}, {}, {}};
    // The bounds are inclusive, so this gives 24 lines, from "Site 1" to "Site 24", each a long
    // sentence.
    for (int index = 1; index <= 24; ++index)
        filezilla.skipped.push_back("Site " + std::to_string(index) +
                                    ": FileZilla's SFTP over a proxy cannot be imported, so it was left out");
    filezilla.notes.push_back(
        "Shop: FileZilla used TLS whenever the server offered it, so choose FTPS if the server supports it");
    showPreview(view, filezilla, QStringLiteral("import-preview-long-skipped"));
    view.imports().clearImportPreview();

    showPreview(view,
                {servers({"alpha", "beta"}),
                 {},
                 {},
                 {"beta: the file gives it the same identifier as a server before it, so it gets a new one"}},
                QStringLiteral("import-preview-repeated-id"));
    view.imports().clearImportPreview();

    // The empty braces give a preview whose lists are all empty.
    showPreview(view, {}, QStringLiteral("import-preview-empty"));
    view.imports().clearImportPreview();
}

} // namespace
} // namespace corvane
