// Every reason for which a copy or a move stops for the user, each produced by making its situation happen
// for real on the local disk while the item runs: a target that cannot be read or is of the wrong kind, a
// free name taken after the listing, the source changing or shrinking after the first chunk, a target
// appearing before the move into place, the partial file vanishing or growing after the data, a server
// without a one-step replace, another writer racing the rename, a database that cannot record a step, and a
// move's source that changes, vanishes or cannot be removed once the copy is in place. Nothing that stops for
// the user loses the transferred copy or touches a file it was not sure of.

#include "tests/TransferCore/Execution/ExecutorTestSupport.h"

#include <gmock/gmock.h>

#include <fstream>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace corvane::test {
namespace {

using When = ExecutorTest::When;

// Must span more than one read chunk, because the scenes step in after the first or second chunk.
// The expected messages spell out 40000, so they have to change with it.
constexpr std::size_t sourceSize = 40000;

void appendTo(const std::string &path, const std::string &bytes)
{
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the caller goes on.
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// Overwrites the first bytes of the file in place: the same size, other content, a new modification time.
void scribbleOver(const std::string &path)
{
    // Opening for both reading and writing keeps the existing content and does not create a
    // missing file; a plain output stream would cut the file to the nine bytes written here.
    std::fstream(path, std::ios::binary | std::ios::in | std::ios::out) << "scribbled";
}

// Sets or clears the file's immutable flag, which refuses its deletion even to root; false where the file
// system has no such flag.
bool setImmutable(const std::string &path, bool immutable)
{
    // A read-only descriptor is enough for changing the flags, and it can still be opened once the
    // file is immutable, which is what lets the flag be cleared again.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    // Changes the one bit and keeps the other flags as they were read.
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    // Written back only if the flags could be read; otherwise the zero from the initialisation
    // would replace them.
    done = done && ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(descriptor);
    // Also false when the kernel refuses the change, for example because the process lacks the
    // privilege for it. Callers need a fallback for both cases.
    return done;
}

// The error thrown in place of a real refusal when a file cannot be made immutable.
TransferError permissionDenied(const std::string &path)
{
    return TransferError(TransferErrorCategory::permissionDenied, "NSCocoaErrorDomain.257",
                         "Permission denied (" + path + ")");
}

// One row of the table. The test calls `arrange` before the run and `check` after it, but `reason`
// has no fixed place in relation to the run, so it may build its text only from paths and
// constants, not from anything the run changes.
struct Situation {
    const char *name;
    TransferOperation operation;
    ConflictPolicy policy;
    // Sets the scene up and returns the item to run.
    std::function<TransferItem(ExecutorTest &)> arrange;
    // The reason the run must give.
    std::function<std::string(ExecutorTest &, const TransferItem &)> reason;
    // What else must hold afterwards.
    std::function<void(ExecutorTest &, const TransferItem &)> check = nullptr;

    // Keeps failure messages readable: the row is shown by name, as its functions have no useful
    // printed form.
    friend void PrintTo(const Situation &situation, std::ostream *out) { *out << situation.name; }
};

// data.bin to data.bin, with `hooks` installed once the item exists.
std::function<TransferItem(ExecutorTest &)>
plain(std::function<void(ExecutorTest &, const TransferItem &)> hooks = {})
{
    // The hooks are captured by copy because the returned function runs long after this call has
    // ended. They receive the finished item, so they can use its paths.
    return [hooks](ExecutorTest &scene) {
        TransferItem item = scene.newItem(scene.source("data.bin"), scene.target("data.bin"));
        if (hooks)
            hooks(scene, item);
        return item;
    };
}

// The same over a target that already holds older data.
std::function<TransferItem(ExecutorTest &)>
overExisting(std::function<void(ExecutorTest &, const TransferItem &)> hooks)
{
    // The older file is written before the hooks are installed, so the item meets an existing
    // target from the start and the hooks need not allow for this write.
    return [hooks](ExecutorTest &scene) {
        writeFile(scene.target("data.bin"), "older data");
        return plain(hooks)(scene);
    };
}

std::string partialOf(ExecutorTest &scene, const TransferItem &item)
{
    // Asks an executor for the path instead of repeating its naming rule, so the expected messages
    // follow if that rule changes.
    return scene.executor().partialPath(item);
}

void transferredCopyKept(ExecutorTest &scene, const TransferItem &item)
{
    // Compares the size only, since in some scenes the source is altered midway and its content is
    // no longer a fixed reference.
    EXPECT_EQ(readFile(partialOf(scene, item)).size(), sourceSize) << "the transferred copy stays";
}

void targetUntouched(ExecutorTest &scene, const TransferItem &)
{
    // Fits only scenes built with overExisting, which writes this text.
    EXPECT_EQ(readFile(scene.target("data.bin")), "older data");
}

void bothCopiesRemain(ExecutorTest &scene, const TransferItem &)
{
    // For the source only its presence is checked, as a scene may have scribbled over it; the
    // target must hold the full 40000 bytes.
    EXPECT_TRUE(std::filesystem::exists(scene.source("data.bin")));
    EXPECT_EQ(readFile(scene.target("data.bin")).size(), sourceSize);
}

// The state of the last intent written, as sqlite3 reads it.
std::string lastIntentState(ExecutorTest &scene)
{
    const std::vector<std::string> rows = scene.intentRows();
    // The state is the last word of the last row, so a row ending in " inFlight" gives "inFlight".
    // If no intent was ever written the answer is "none", which tells an untouched journal from an
    // operation recorded as not performed.
    return rows.empty() ? "none" : rows.back().substr(rows.back().rfind(' ') + 1);
}

// The rows follow the stages of a run: preparation, verification, moving into place, removing a
// moved source. The later a scene steps in, the more is already done when the item stops, and the
// checks state what must be left at that point.
const Situation situations[] = {
    // Preparation: the conflict rules refuse, or keep-both finds no free name.
    {"targetCannotBeRead", TransferOperation::copy, ConflictPolicy::replace,
     [](ExecutorTest &scene) {
         // A path that runs through a plain file fails with an error other than "not found", so
         // the target counts as unreadable instead of absent, and the run must not take it for
         // free.
         writeFile(scene.target("blocker"), "a file where a folder should be");
         return scene.newItem(scene.source("data.bin"), scene.target("blocker") + "/data.bin");
     },
     [](ExecutorTest &, const TransferItem &) {
         return "the destination could not be read, so a conflict cannot be ruled out";
     }},
    {"folderAtTheTarget", TransferOperation::copy, ConflictPolicy::replace,
     [](ExecutorTest &scene) {
         // The folder has to exist before the run; plain() without hooks then supplies the
         // ordinary item.
         std::filesystem::create_directory(scene.target("data.bin"));
         return plain()(scene);
     },
     [](ExecutorTest &, const TransferItem &) { return "a directory already exists at the destination"; }},
    {"fileWhereTheFolderWouldGo", TransferOperation::copy, ConflictPolicy::replace,
     [](ExecutorTest &scene) {
         std::filesystem::create_directory(scene.source("album"));
         writeFile(scene.target("album"), "a file");
         return scene.newItem(scene.source("album"), scene.target("album"));
     },
     [](ExecutorTest &, const TransferItem &) {
         return "a file already exists where the directory would go";
     }},
    {"freeNameTakenAfterTheListing", TransferOperation::copy, ConflictPolicy::keepBoth,
     overExisting([](ExecutorTest &scene, const TransferItem &) {
         // The listing shows only "data.bin", so "data 2.bin" is chosen. Creating that file right
         // after the listing makes the choice stale, and the run has to notice instead of
         // overwriting it.
         ExecutorTest::onFirstCall(*scene.destinationService, When::after, "listDirectory",
                                   [&scene](const std::string &) {
                                       writeFile(scene.target("data 2.bin"), "another client was faster");
                                   });
     }),
     [](ExecutorTest &scene, const TransferItem &) {
         return "no free name was found next to " + scene.target("data 2.bin") + ", so nothing was replaced";
     },
     [](ExecutorTest &scene, const TransferItem &item) {
         targetUntouched(scene, item);
         EXPECT_EQ(readFile(scene.target("data 2.bin")), "another client was faster");
     }},

    // Verification.
    {"sourceShrankMidCopy", TransferOperation::copy, ConflictPolicy::ask,
     plain([](ExecutorTest &scene, const TransferItem &) {
         // Cutting the file to 10000 bytes after the first chunk makes the reader reach its end
         // early, while the size reported at the start was 40000.
         scene.afterSourceChunk(1,
                                [&scene] { std::filesystem::resize_file(scene.source("data.bin"), 10000); });
     }),
     [](ExecutorTest &, const TransferItem &) {
         return "the destination received 10000 bytes but the source reported 40000";
     },
     [](ExecutorTest &scene, const TransferItem &item) {
         // The offset matches what really arrived, not the size announced.
         EXPECT_EQ(scene.store->stored(item).verifiedOffset, 10000);
         EXPECT_FALSE(std::filesystem::exists(scene.target("data.bin")));
     }},
    {"sourceChangedMidCopy", TransferOperation::move, ConflictPolicy::ask,
     plain([](ExecutorTest &scene, const TransferItem &) {
         // The size stays at 40000, so counting bytes cannot reveal this change; the new
         // modification time does.
         scene.afterSourceChunk(1, [&scene] { scribbleOver(scene.source("data.bin")); });
     }),
     [](ExecutorTest &scene, const TransferItem &item) {
         return item.sourcePath + " changed while it was copied, so " + partialOf(scene, item) +
                " was not moved into place";
     },
     [](ExecutorTest &scene, const TransferItem &item) {
         transferredCopyKept(scene, item);
         EXPECT_FALSE(std::filesystem::exists(scene.target("data.bin")));
         // The operation is a move, so this guards against losing the source while the target was
         // never written.
         EXPECT_TRUE(std::filesystem::exists(scene.source("data.bin"))) << "a move never removes it then";
     }},
    {"sourceDeletedMidCopy", TransferOperation::copy, ConflictPolicy::ask,
     plain([](ExecutorTest &scene, const TransferItem &) {
         // An open file stays readable on Linux after its name is removed, so all 40000 bytes
         // still arrive. The stop comes from looking at the source again, not from a read error.
         scene.afterSourceChunk(1, [&scene] { std::filesystem::remove(scene.source("data.bin")); });
     }),
     [](ExecutorTest &scene, const TransferItem &item) {
         return item.sourcePath + " changed while it was copied, so " + partialOf(scene, item) +
                " was not moved into place";
     },
     transferredCopyKept},
    {"partialDeletedAfterTheData", TransferOperation::copy, ConflictPolicy::ask,
     plain([](ExecutorTest &scene, const TransferItem &) {
         // Steps in after the writer has finished and before the partial is checked, so the loss
         // is found by that check.
         ExecutorTest::onFirstCall(*scene.destinationService, When::after, "finish",
                                   [](const std::string &partial) { std::filesystem::remove(partial); });
     }),
     [](ExecutorTest &scene, const TransferItem &item) {
         return partialOf(scene, item) +
                " disappeared before it could be moved into place, so nothing was replaced";
     },
     [](ExecutorTest &scene, const TransferItem &item) {
         // With the partial gone, an offset of 40000 would make a later attempt resume from bytes
         // that no longer exist.
         EXPECT_EQ(scene.store->stored(item).verifiedOffset, 0) << "nothing is left to resume from";
     }},
    {"partialCannotBeReadBack", TransferOperation::copy, ConflictPolicy::ask,
     plain([](ExecutorTest &scene, const TransferItem &) {
         // Once the data is written, the target folder is moved away and a file takes its name: the partial
         // path now runs through a file, which the disk cannot look into.
         ExecutorTest::onFirstCall(*scene.destinationService, When::after, "finish",
                                   [&scene](const std::string &) {
                                       // The rename has to come first, since the file can take the
                                       // folder's name only once that name is free.
                                       std::filesystem::rename(scene.to, scene.folder / "moved away");
                                       writeFile(scene.to, "a file where the folder was");
                                   });
     }),
     [](ExecutorTest &scene, const TransferItem &item) {
         return partialOf(scene, item) +
                " could not be read back, so its size is not known and it was not moved into place";
     },
     [](ExecutorTest &scene, const TransferItem &item) {
         // The partial went along with its folder, so it is looked up by its file name under the
         // new location.
         const auto kept =
             scene.folder / "moved away" / std::filesystem::path(partialOf(scene, item)).filename();
         EXPECT_EQ(std::filesystem::file_size(kept), sourceSize) << "the transferred copy stays";
     }},
    {"partialGrewAfterTheData", TransferOperation::copy, ConflictPolicy::ask,
     plain([](ExecutorTest &scene, const TransferItem &) {
         // Five more bytes turn 40000 into 40005, the figure in the message. A partial that is too
         // long is as wrong as one that is too short.
         ExecutorTest::onFirstCall(*scene.destinationService, When::after, "finish",
                                   [](const std::string &partial) { appendTo(partial, "extra"); });
     }),
     [](ExecutorTest &scene, const TransferItem &item) {
         return partialOf(scene, item) +
                " holds 40005 bytes after 40000 were sent, so it was not moved into place";
     }},

    // Finalizing.
    {"targetAppearedMidCopy", TransferOperation::copy, ConflictPolicy::ask,
     plain([](ExecutorTest &scene, const TransferItem &) {
         // The conflict check had found no target, so the ask policy raised no question. The file
         // that turns up during the copy must be caught by a second look before the move.
         scene.afterSourceChunk(2,
                                [&scene] { writeFile(scene.target("data.bin"), "written by someone else"); });
     }),
     [](ExecutorTest &scene, const TransferItem &item) {
         return item.targetPath +
                " changed while the file was transferred, so nothing was replaced; the "
                "transferred copy is kept at " +
                partialOf(scene, item);
     },
     [](ExecutorTest &scene, const TransferItem &item) {
         transferredCopyKept(scene, item);
         EXPECT_EQ(readFile(scene.target("data.bin")), "written by someone else");
         EXPECT_EQ(lastIntentState(scene), "none") << "nothing was journalled, nothing moved";
     }},
    {"replacedTargetChangedMidCopy", TransferOperation::copy, ConflictPolicy::replace,
     overExisting([](ExecutorTest &scene, const TransferItem &) {
         // The replace policy covers the file seen at the start. Appending gives it another size,
         // so what stands there now is no longer what was agreed to be replaced.
         scene.afterSourceChunk(1, [&scene] { appendTo(scene.target("data.bin"), " and more"); });
     }),
     [](ExecutorTest &scene, const TransferItem &item) {
         return item.targetPath +
                " changed while the file was transferred, so nothing was replaced; the "
                "transferred copy is kept at " +
                partialOf(scene, item);
     },
     [](ExecutorTest &scene, const TransferItem &) {
         EXPECT_EQ(readFile(scene.target("data.bin")), "older data and more");
     }},
    {"noOneStepReplace", TransferOperation::copy, ConflictPolicy::replace,
     overExisting([](ExecutorTest &scene, const TransferItem &) {
         // Starts from the real local capabilities and takes away only the two that matter here.
         // An atomic replace marked unknown must not be relied on, and without a safe replace
         // there is no other way.
         Capabilities capabilities = LocalFileService().capabilities();
         capabilities.values[Capability::atomicReplace] = Support::unknown;
         capabilities.values.erase(Capability::safeReplace);
         scene.destinationService->capabilitiesShown = capabilities;
     }),
     [](ExecutorTest &scene, const TransferItem &item) {
         return "this server cannot replace " + item.targetPath +
                " in one step; the transferred copy is kept at " + partialOf(scene, item);
     },
     [](ExecutorTest &scene, const TransferItem &item) {
         targetUntouched(scene, item);
         transferredCopyKept(scene, item);
         // Here an intent does exist and is settled as not performed, unlike in
         // targetAppearedMidCopy, where the run stops before writing one.
         EXPECT_EQ(lastIntentState(scene), "notPerformed");
     }},
    {"partialRemovedBeforeTheRename", TransferOperation::copy, ConflictPolicy::ask,
     plain([](ExecutorTest &scene, const TransferItem &) {
         // Steps in just before the rename, when the checks on the partial have already passed, so
         // the rename itself fails. Neither partial nor target is there afterwards, and the intent
         // ends as unresolved.
         ExecutorTest::onFirstCall(*scene.destinationService, When::before, "rename",
                                   [](const std::string &partial) { std::filesystem::remove(partial); });
     }),
     [](ExecutorTest &, const TransferItem &item) {
         return item.targetPath + ": the partial file is gone and the target was never written";
     },
     [](ExecutorTest &scene, const TransferItem &) { EXPECT_EQ(lastIntentState(scene), "unresolved"); }},
    {"confirmationCannotBeStored", TransferOperation::copy, ConflictPolicy::ask,
     plain([](ExecutorTest &scene, const TransferItem &) { scene.storeRefuses("saveIntent confirmed"); }),
     [](ExecutorTest &, const TransferItem &item) {
         return item.targetPath + " was moved into place, but what followed failed: disk I/O error";
     },
     [](ExecutorTest &scene, const TransferItem &item) {
         EXPECT_EQ(readFile(scene.target("data.bin")).size(), sourceSize);
         // The rename succeeded but its confirmation was refused, so the journal still shows the
         // step as under way although the target is complete.
         EXPECT_EQ(lastIntentState(scene), "inFlight") << "left for the next attempt to settle";
         EXPECT_EQ(scene.store->stored(item).verificationLevel, VerificationLevel::sizeChecked);
     }},

    // Removing a moved source.
    {"sourceChangedOnceTheCopyWasInPlace", TransferOperation::move, ConflictPolicy::ask,
     plain([](ExecutorTest &scene, const TransferItem &) {
         // Altering the source after the rename leaves the copy valid but makes the source differ
         // from what was copied, so deleting it would lose the newer content.
         ExecutorTest::onFirstCall(*scene.destinationService, When::after, "rename",
                                   [&scene](const std::string &) { scribbleOver(scene.source("data.bin")); });
     }),
     [](ExecutorTest &, const TransferItem &item) {
         return item.targetPath + " arrived, but " + item.sourcePath +
                " changed while it was copied and was not removed; both copies still exist";
     },
     [](ExecutorTest &scene, const TransferItem &item) {
         bothCopiesRemain(scene, item);
         // The last intent is the one for removing the source; the move into place came before it.
         EXPECT_EQ(lastIntentState(scene), "notPerformed");
     }},
    {"sourceGoneOnceTheCopyWasInPlace", TransferOperation::move, ConflictPolicy::ask,
     plain([](ExecutorTest &scene, const TransferItem &) {
         ExecutorTest::onFirstCall(
             *scene.destinationService, When::after, "rename", [&scene](const std::string &) {
                 // Renamed and not deleted, so the data still exists in the source folder, but the
                 // path the item knows leads nowhere.
                 std::filesystem::rename(scene.source("data.bin"), scene.source("moved away.bin"));
             });
     }),
     [](ExecutorTest &, const TransferItem &item) {
         return item.targetPath + " arrived, but " + item.sourcePath +
                " could not be read again to confirm it is unchanged, so it was not removed; both copies "
                "still "
                "exist";
     }},
    {"sourceCannotBeRemoved", TransferOperation::move, ConflictPolicy::ask,
     plain([](ExecutorTest &scene, const TransferItem &item) {
         // Prefers a real refusal by the file system. Where the flag cannot be set, the source
         // service throws the same kind of error before its "remove" call, so the row runs in both
         // environments.
         if (!setImmutable(item.sourcePath, true)) // a file system without the flag: the deletion is refused
             scene.sourceService->before = [](std::string_view call, const std::string &path) {
                 if (call == "remove")
                     throw permissionDenied(path);
             };
     }),
     [](ExecutorTest &, const TransferItem &item) {
         return item.targetPath + " arrived, but " + item.sourcePath +
                " could not be removed; both copies still exist";
     },
     [](ExecutorTest &scene, const TransferItem &item) {
         // Has to be cleared whatever the run did, because an immutable file would also resist the
         // clean-up of the temporary folder. Where the flag was never set, this changes nothing
         // that matters and its result is ignored.
         setImmutable(item.sourcePath, false);
         bothCopiesRemain(scene, item);
         EXPECT_EQ(lastIntentState(scene), "unresolved");
     }},
    {"removalCannotBeJournalled", TransferOperation::move, ConflictPolicy::ask,
     plain([](ExecutorTest &scene, const TransferItem &) { scene.storeRefuses("saveIntent inFlight", 2); }),
     [](ExecutorTest &, const TransferItem &item) {
         // A move journals two steps, first the rename into place and then the removal of the
         // source. The refusal hits the second inFlight record, so the copy has arrived and the
         // source must not be deleted without a record.
         return item.targetPath + " was moved into place, but what followed failed: disk I/O error";
     },
     bothCopiesRemain},
    {"removalCannotBeConfirmed", TransferOperation::move, ConflictPolicy::ask,
     plain([](ExecutorTest &scene, const TransferItem &) { scene.storeRefuses("saveIntent confirmed", 2); }),
     [](ExecutorTest &, const TransferItem &item) {
         return item.targetPath + " was moved into place, but what followed failed: disk I/O error";
     },
     [](ExecutorTest &scene, const TransferItem &) {
         // The removal was done before its confirmation was refused, so unlike in the previous row
         // the source is gone.
         EXPECT_FALSE(std::filesystem::exists(scene.source("data.bin")));
         EXPECT_EQ(lastIntentState(scene), "unresolved");
     }},
};

class CopyNeedsAttentionTest : public ExecutorTest, public testing::WithParamInterface<Situation> {};

TEST_P(CopyNeedsAttentionTest, StopsWithItsReasonAndLeavesWhatItWasNotSureOf)
{
    const Situation &situation = GetParam();
    writeFile(source("data.bin"), patternBytes(sourceSize));
    // A date far in the past makes any later write to the source visible as a changed time,
    // however quickly the scene follows.
    setModified(source("data.bin"), 1'600'000'000);
    // Runs after the source is written and dated, because a scene may make that file immutable,
    // and then neither its content nor its date could be changed.
    const TransferItem item = situation.arrange(*this);

    // The two arguments may be evaluated in either order, which is why the reasons rely only on
    // paths that stay the same. A mismatch does not end the test, so the row's check still runs
    // and can undo what its scene set up.
    EXPECT_EQ(run(item, situation.policy, situation.operation),
              TransferOutcome::needsAttention(situation.reason(*this, item)));

    EXPECT_EQ(store->stored(item).state, TransferState::needsAttention);
    EXPECT_EQ(sink->events().back(), "needsAttention");
    // Applies even to rows where the file did reach its target: an item that needs attention must
    // not be reported as finished as well.
    EXPECT_THAT(sink->events(), testing::Not(testing::Contains(testing::StartsWith("finished"))));
    if (situation.check)
        situation.check(*this, item);
}

INSTANTIATE_TEST_SUITE_P(Situations, CopyNeedsAttentionTest, testing::ValuesIn(situations),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane::test
