// The remote-edit model's half that keeps the server file in step with the working copy: the check after a
// save, the guarded send and its confirmation, and the user's answers to a conflict or a vanished file.
//
// Why every step looks twice at the server: the check decides from the state it reads, but the upload runs
// later, in the queue, so the upload itself carries the state it may replace (TargetExpectation) and the
// queue refuses anything else. After a refused upload the server is read again to say why; after a
// completed one it is read again to record the new baseline, which is trusted only when it is the copy that
// was sent, so that a change someone made right after our upload is never taken for ours.

#include "Corvane/RemoteEdit/RemoteEditModel.h"
#include "Corvane/Threads/FutureSteps.h"
#include "TransferCore/RemoteEdit/RemoteEdit.h"

namespace corvane {

namespace {

using Kind = RemoteEditStatus::Kind;

QString notReachedText()
{
    return RemoteEditModel::tr("Could not reach the server to check it.");
}

QString notSentText()
{
    return RemoteEditModel::tr("The file was not sent. Your changes are still here.");
}

QString notConfirmedText()
{
    return RemoteEditModel::tr(
        "The file was sent, but the server could not be read afterwards to confirm it.");
}

} // namespace

// -- Reading both sides --

void RemoteEditModel::withService(const Uuid &profileID,
                                  std::function<void(Outcome<std::shared_ptr<FileService>>)> next)
{
    whenResult(functions_.service(profileID), this,
               [next = std::move(next)](Outcome<std::shared_ptr<FileService>> outcome) {
                   if (outcome.succeeded() && !outcome.value())
                       outcome = Outcome<std::shared_ptr<FileService>>::failure(TransferError(
                           TransferErrorCategory::network, std::nullopt, notReachedText().toStdString()));
                   next(std::move(outcome));
               });
}

void RemoteEditModel::readRemote(const Uuid &profileID, const std::string &path,
                                 std::function<void(Outcome<RemoteRead>)> next)
{
    withService(profileID,
                [this, path, next = std::move(next)](Outcome<std::shared_ptr<FileService>> service) {
                    if (!service.succeeded()) {
                        next(Outcome<RemoteRead>::failure(service.error()));
                        return;
                    }
                    runInBackground(
                        this,
                        [service = service.value(), path](std::stop_token stop) {
                            RemoteRead read;
                            read.keepsTimes = service->capabilities().supports(Capability::timestamps);
                            try {
                                const RemoteEntry entry = service->stat(path, stop);
                                read.state = SourceSnapshot{entry.size, entry.modifiedAt, std::nullopt};
                            } catch (const TransferError &error) {
                                if (error.category() != TransferErrorCategory::notFound)
                                    throw;
                            }
                            return read;
                        },
                        next);
                });
}

void RemoteEditModel::digestCopy(const RemoteEditItem &item,
                                 std::function<void(std::optional<std::string>)> next)
{
    runInBackground(
        this,
        [path = item.session().workingPath, local = local_](std::stop_token stop) {
            return RemoteEditWorkspace::digest(path, *local, stop);
        },
        [next = std::move(next)](Outcome<std::string> digest) {
            next(digest.succeeded() ? std::optional(digest.value()) : std::nullopt);
        });
}

// -- The check --

QFuture<void> RemoteEditModel::checkAndSend(RemoteEditItem &item)
{
    auto promise = startedPromise();
    const Done done = [promise] { promise->finish(); };
    if (item.status().kind == Kind::uploading) {
        done(); // a send is under way; a save meanwhile is caught when it ends
        return promise->future();
    }
    if (item.isBusy()) {
        item.setRecheckWanted(true);
        done();
        return promise->future();
    }
    item.setBusy(true);
    digestCopy(item, [this, checked = QPointer(&item), done](std::optional<std::string> digest) {
        checkWithDigest(checked, std::move(digest), done);
    });
    return promise->future();
}

void RemoteEditModel::checkWithDigest(QPointer<RemoteEditItem> checked, std::optional<std::string> digest,
                                      Done done)
{
    RemoteEditItem *item = live(checked);
    if (item && !digest)
        endCheck(*item);
    if (!item || !digest) {
        done();
        return;
    }
    readRemote(item->session().profileID, item->session().remotePath,
               [this, checked, digest = *digest, done](Outcome<RemoteRead> remote) {
                   RemoteEditItem *item = live(checked);
                   if (!item) {
                       done();
                       return;
                   }
                   if (!remote.succeeded()) {
                       // Without changes there is nothing to tell.
                       if (digest != item->session().syncedDigest)
                           item->setStatus(RemoteEditStatus::failed(notReachedText()));
                       endCheck(*item);
                       done();
                       return;
                   }
                   const RemoteEditDecision decision =
                       RemoteEdit::decide(digest, item->session(), remote.value().state);
                   switch (decision.kind) {
                   case RemoteEditDecision::Kind::nothingToUpload:
                       if (item->status().kind != Kind::editing)
                           item->setStatus(RemoteEditStatus::of(Kind::synced));
                       break;
                   case RemoteEditDecision::Kind::remoteGone:
                       item->setStatus(RemoteEditStatus::of(Kind::remoteGone));
                       setShowing(true);
                       break;
                   case RemoteEditDecision::Kind::conflict:
                       item->setStatus(RemoteEditStatus::conflict(decision.remoteNow));
                       setShowing(true);
                       break;
                   case RemoteEditDecision::Kind::upload:
                       send(*item, item->session().remotePath,
                            TargetExpectation::matching(item->session().remoteBaseline),
                            [this, checked, done](std::optional<std::string>) {
                                if (RemoteEditItem *item = live(checked))
                                    endCheck(*item);
                                done();
                            });
                       return;
                   }
                   endCheck(*item);
                   done();
               });
}

void RemoteEditModel::endCheck(RemoteEditItem &item)
{
    item.setBusy(false);
    if (!item.recheckWanted())
        return;
    item.setRecheckWanted(false);
    scheduleCheck(item);
}

// -- Sending --

void RemoteEditModel::send(RemoteEditItem &item, std::string remotePath, TargetExpectation expectation,
                           SendDone done)
{
    if (item.status().kind == Kind::uploading) {
        done(std::nullopt);
        return;
    }
    item.setStatus(RemoteEditStatus::of(Kind::uploading));
    runInBackground(
        this,
        [path = item.session().workingPath, local = local_](std::stop_token stop) {
            // What is sent: whatever of it can be read now; the confirmation judges by it.
            SentCopy sent;
            try {
                const RemoteEntry entry = local->stat(path, stop);
                sent.state = SourceSnapshot{entry.size, entry.modifiedAt, std::nullopt};
                sent.digest = RemoteEditWorkspace::digest(path, *local, stop);
            } catch (const TransferError &) {
                // Sent all the same: the queue reads the copy itself, and a copy that cannot be read fails
                // there.
            }
            return sent;
        },
        [this, sending = QPointer(&item), remotePath = std::move(remotePath),
         expectation = std::move(expectation), done = std::move(done)](Outcome<SentCopy> outcome) {
            RemoteEditItem *item = live(sending);
            if (!item) {
                done(std::nullopt);
                return;
            }
            const SentCopy sent = outcome.succeeded() ? outcome.value() : SentCopy{};
            const RemoteEditSession &session = item->session();
            whenResult(functions_.upload(session.workingPath, remotePath, session.profileID, expectation),
                       this, [this, sending, remotePath, expectation, sent, done](Outcome<bool> arrived) {
                           afterUpload(sending, remotePath, expectation, sent,
                                       arrived.succeeded() && arrived.value(), done);
                       });
        });
}

void RemoteEditModel::afterUpload(QPointer<RemoteEditItem> sending, std::string remotePath,
                                  TargetExpectation expectation, SentCopy sent, bool arrived, SendDone done)
{
    RemoteEditItem *item = live(sending);
    if (!item) {
        done(std::nullopt);
        return;
    }
    if (!arrived) {
        afterRefusedUpload(sending, remotePath, expectation, done);
        return;
    }
    readRemote(item->session().profileID, remotePath,
               [this, sending, remotePath, sent, done](Outcome<RemoteRead> remote) {
                   RemoteEditItem *item = live(sending);
                   if (!item) {
                       done(sent.digest);
                       return;
                   }
                   if (!remote.succeeded() || !remote.value().state) {
                       item->setStatus(RemoteEditStatus::failed(notConfirmedText()));
                       done(sent.digest);
                       return;
                   }
                   digestCopy(*item, [this, sending, remotePath, sent, arrived = remote.value(),
                                      done](std::optional<std::string> after) {
                       confirmSend(sending, remotePath, sent, arrived, std::move(after), done);
                   });
               });
}

void RemoteEditModel::afterRefusedUpload(QPointer<RemoteEditItem> sending, const std::string &remotePath,
                                         const TargetExpectation &expectation, SendDone done)
{
    RemoteEditItem *item = live(sending);
    const auto fail = [this, done](RemoteEditItem *item, RemoteEditStatus status) {
        if (item) {
            item->setStatus(std::move(status));
            setShowing(true);
        }
        done(std::nullopt);
    };
    // "Keep both" sends beside the session's file, which is not in question.
    if (!item || remotePath != item->session().remotePath) {
        fail(item, RemoteEditStatus::failed(notSentText()));
        return;
    }
    // Why it did not arrive: a server file that changed or vanished since the check is the reason to tell.
    readRemote(item->session().profileID, remotePath,
               [this, sending, expectation, fail](Outcome<RemoteRead> remote) {
                   RemoteEditItem *item = live(sending);
                   RemoteEditStatus status = RemoteEditStatus::failed(notSentText());
                   if (remote.succeeded()) {
                       const std::optional<SourceSnapshot> &now = remote.value().state;
                       if (expectation.kind() == TargetExpectation::Kind::matching && !now)
                           status = RemoteEditStatus::of(Kind::remoteGone);
                       else if (now && !(expectation.snapshot() &&
                                         RemoteEdit::sameRemoteState(*expectation.snapshot(), *now)))
                           status = RemoteEditStatus::conflict(*now);
                   }
                   fail(item, std::move(status));
               });
}

void RemoteEditModel::confirmSend(QPointer<RemoteEditItem> sending, std::string remotePath, SentCopy sent,
                                  RemoteRead arrived, std::optional<std::string> digestAfter, SendDone done)
{
    RemoteEditItem *item = live(sending);
    if (!item) {
        done(sent.digest);
        return;
    }
    if (!digestAfter) {
        item->setStatus(RemoteEditStatus::failed(notConfirmedText()));
        done(sent.digest);
        return;
    }
    if (remotePath != item->session().remotePath) {
        // Sent beside the server file: nothing to record.
        item->setStatus(RemoteEditStatus::of(Kind::editing));
        done(sent.digest);
        return;
    }
    // The server's state becomes the baseline only when it is what was sent; a time the server does not keep
    // for us proves nothing either way.
    SourceSnapshot judged = *arrived.state;
    if (!arrived.keepsTimes)
        judged.modifiedAt.reset();
    if (!RemoteEdit::arrivedAsSent(judged, sent.state)) {
        item->setStatus(RemoteEditStatus::conflict(*arrived.state));
        setShowing(true);
        done(sent.digest);
        return;
    }
    const std::string recorded = sent.digest.value_or(*digestAfter);
    runInBackground(
        this,
        [workspace = workspace_, session = item->session(), recorded, baseline = *arrived.state](
            std::stop_token) { return workspace.markSynced(session, recorded, baseline); },
        [this, sending, recorded, after = *digestAfter, sentDigest = sent.digest,
         done](Outcome<RemoteEditSession> saved) {
            RemoteEditItem *item = live(sending);
            if (item && !saved.succeeded())
                item->setStatus(RemoteEditStatus::failed(notConfirmedText()));
            if (item && saved.succeeded()) {
                item->setSession(std::move(saved.value()));
                item->setStatus(RemoteEditStatus::of(Kind::synced));
                if (after != recorded)
                    scheduleCheck(*item); // saved again while it was being sent
            }
            done(sentDigest);
        });
}

// -- The user's answers --

QFuture<void> RemoteEditModel::sendMine(RemoteEditItem &item)
{
    auto promise = startedPromise();
    const Done done = [promise] { promise->finish(); };
    std::optional<SourceSnapshot> expected; // none: nothing is expected there ("Put my file back")
    if (item.status().kind == Kind::conflict)
        expected = item.status().remoteNow;
    if ((item.status().kind != Kind::conflict && item.status().kind != Kind::remoteGone) || item.isBusy()) {
        done();
        return promise->future();
    }
    item.setBusy(true);
    readRemote(item.session().profileID, item.session().remotePath,
               [this, answered = QPointer(&item), expected, done](Outcome<RemoteRead> remote) {
                   RemoteEditItem *item = live(answered);
                   if (item && !remote.succeeded()) {
                       item->setStatus(RemoteEditStatus::failed(notReachedText()));
                       item->setBusy(false);
                   }
                   if (!item || !remote.succeeded()) {
                       done();
                       return;
                   }
                   sendMineAfterRead(answered, expected, remote.value().state, done);
               });
    return promise->future();
}

void RemoteEditModel::sendMineAfterRead(QPointer<RemoteEditItem> answered,
                                        std::optional<SourceSnapshot> expected,
                                        std::optional<SourceSnapshot> now, Done done)
{
    RemoteEditItem *item = live(answered);
    const auto finish = [this, answered, done](std::optional<std::string> = std::nullopt) {
        if (RemoteEditItem *item = live(answered))
            item->setBusy(false);
        done();
    };
    if (!item) {
        done();
        return;
    }
    if (!now && !expected) {
        send(*item, item->session().remotePath, TargetExpectation::absent(), finish);
        return;
    }
    if (now && expected && RemoteEdit::sameRemoteState(*expected, *now)) {
        // Theirs, as the user saw it, is what is replaced: it becomes the baseline the upload may replace.
        // The session file follows once the send is confirmed.
        RemoteEditSession session = item->session();
        session.remoteBaseline = *now;
        item->setSession(session);
        send(*item, session.remotePath, TargetExpectation::matching(*now), finish);
        return;
    }
    // Gone since the conflict was shown, or changed again, or a file has appeared where the gone one was.
    item->setStatus(now ? RemoteEditStatus::conflict(*now) : RemoteEditStatus::of(Kind::remoteGone));
    finish();
}

QFuture<void> RemoteEditModel::keepBoth(RemoteEditItem &item)
{
    auto promise = startedPromise();
    const Done done = [promise] { promise->finish(); };
    if (item.isBusy()) {
        done();
        return promise->future();
    }
    item.setBusy(true);
    const std::string beside = RemoteEdit::mineCopyPath(item.session().remotePath, currentDate());
    send(item, beside, TargetExpectation::absent(),
         [this, kept = QPointer(&item), done](std::optional<std::string> digestAsSent) {
             RemoteEditItem *item = live(kept);
             if (!item || item->status().kind != Kind::editing) {
                 if (item)
                     item->setBusy(false);
                 done();
                 return;
             }
             // Only the version that went to the server may end the edit: a save made meanwhile stays here.
             digestCopy(*item, [this, kept, digestAsSent, done](std::optional<std::string> digestNow) {
                 RemoteEditItem *item = live(kept);
                 if (item) {
                     item->setBusy(false);
                     if (digestAsSent && digestNow == digestAsSent)
                         stopEditing(*item);
                     else
                         item->setStatus(RemoteEditStatus::of(Kind::unsent));
                 }
                 done();
             });
         });
    return promise->future();
}

} // namespace corvane
