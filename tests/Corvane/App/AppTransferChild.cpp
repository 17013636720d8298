// The process that the transfer route tests kill mid-transfer: the application model in the home its parent
// set up (HOME and the XDG folders come from the environment), which opens a saved server in the right side,
// as a person does, and uploads each file given into the folder it shows, each as a job of its own. Every
// host key it is asked about is accepted for the run; nothing else is answered.
//
// Usage: AppTransferChild <profile id> <local file> <server folder> [<more local files>...]

#include "Corvane/App/AppModel.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Queue/TransfersController.h"

#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Profiles/ProfilesModel.h"
#include "TransferCore/Profiles/ConnectionProfile.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    using namespace corvane;
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <profile id> <local file> <server folder> [<more local files>...]\n",
                     argv[0]);
        return 2;
    }
    const std::optional<Uuid> profileID = Uuid::parse(argv[1]);
    std::vector<std::string> sources{argv[2]};
    for (int more = 4; more < argc; ++more)
        sources.emplace_back(argv[more]);
    const std::string folder = argv[3];
    if (!profileID)
        return 2;
    QApplication application(argc, argv);
    AppModel model;
    InteractionCenter &center = model.interactions();
    QObject::connect(&center, &InteractionCenter::tokenChanged, &center, [&center] {
        if (!center.pending() || !std::holds_alternative<interaction::ConfirmHostKey>(*center.pending()))
            return;
        QTimer::singleShot(0, &center, [&center, token = center.token()] {
            center.answer(answer::AcceptHostKeyOnce{}, token);
        });
    });
    const auto fail = [](const char *why) {
        std::fprintf(stderr, "%s\n", why);
        std::exit(3);
    };
    model.start().then(&model, [&] {
        std::optional<ConnectionProfile> profile;
        for (const ConnectionProfile &saved : model.profiles().profiles())
            if (saved.id() == *profileID)
                profile = saved;
        if (!profile) {
            // With what the saved servers' load met, if anything, and how many it found.
            const std::optional<QString> &message = model.profiles().message();
            std::fprintf(stderr, "%zu saved server(s) read; %s\n", model.profiles().profiles().size(),
                         message ? message->toStdString().c_str() : "no failure said");
            fail("the profile is not saved");
        }
        model.connections().service(*profile).then(
            &model, [&, profile](std::shared_ptr<FileService> service) {
                if (!service)
                    fail("the server could not be reached");
                PaneModel &right = model.sides().right().currentTab();
                right.navigation().attachService(service, folder, *profile).then(&model, [&] {
                    for (const std::string &source : sources)
                        model.transfers().queueTransfer({source}, nullptr, model.sides().right().currentTab(),
                                                        std::nullopt, TransferOperation::copy,
                                                        ConflictPolicy::replace);
                });
            });
    });
    return QApplication::exec();
}
