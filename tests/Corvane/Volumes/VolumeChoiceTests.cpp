/*
 * Checks, as a table of paths, which folder VolumeChoice::folderToOpen gives when a volume is
 * chosen for one pane. The result is the other pane's folder if that folder is on neither a server
 * nor in an archive, differs from the choosing pane's location, and has the chosen volume as the
 * longest listed path holding it. Otherwise it is the chosen volume's own path. Each row goes
 * through one call, and the answer is compared as exact text.
 */
#include "Corvane/Volumes/VolumeChoice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

// Only the path varies between the volumes here; the two optional values stay unset and both flags
// false.
MountedVolume volume(const std::string &path)
{
    return MountedVolume{path, path, path, std::nullopt, std::nullopt, false, false};
}

// The root, a data volume, a volume mounted inside it, and one the panes are not on.
const std::vector<MountedVolume> mounted{volume("/"), volume("/Volumes/Data"), volume("/Volumes/Data/Nested"),
                                         volume("/Volumes/Backup")};

struct ChoiceCase {
    const char *name;
    // Turned into a volume by the helper above, separately from the list in volumes, so a row can
    // choose a volume that its list lacks, as the last two rows do.
    std::string chosen;
    std::string location; // of the pane the volume is chosen for
    // Rows that give only a path leave the two flags at their defaults. The first flag is set for
    // a folder on a server, the second for one inside an archive, and either one rules the folder
    // out even though its path lies under the chosen volume.
    VolumeChoice::OtherPane other;
    std::vector<MountedVolume> volumes;
    // Either the chosen path or the other pane's path. In otherPaneAtTheVolumesRoot the two are
    // equal, so that row cannot tell which of them was returned.
    std::string expected;
};

class VolumeChoiceTest : public testing::TestWithParam<ChoiceCase> {};

// Holding a folder means matching whole path components: /Volumes/DataX/y begins with the 13
// characters of /Volumes/Data, but an X follows instead of a slash, so its volume is the root.
// Among the volumes that do hold a folder the longest path wins: /Volumes/Data/Nested/x lies under
// both /Volumes/Data and /Volumes/Data/Nested, and belongs to the latter.
TEST_P(VolumeChoiceTest, GivesTheOtherPanesFolderOnlyWhenItLiesOnTheChosenVolume)
{
    const ChoiceCase &c = GetParam();
    EXPECT_EQ(VolumeChoice::folderToOpen(volume(c.chosen), c.location, c.other, c.volumes), c.expected);
}

// The root needs care in a prefix test, since its path already ends in the slash:
// /Users/me/Documents must count as lying on "/". With a list that holds only /Volumes/Backup, or
// nothing, no listed volume holds the other folder, so the chosen path comes back although the
// folder's text begins with it. Row names become test names, so they must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, VolumeChoiceTest,
    testing::Values(ChoiceCase{"otherPaneOnTheChosenVolume",
                               "/Volumes/Data",
                               "/Users/me",
                               {"/Volumes/Data/Projects"},
                               mounted,
                               "/Volumes/Data/Projects"},
                    // The longest volume path holding the other folder is /Volumes/Data, not the root.
                    ChoiceCase{"rootVolumeWhileTheOtherPaneIsOnADeeperOne",
                               "/",
                               "/Users/me",
                               {"/Volumes/Data/Projects"},
                               mounted,
                               "/"},
                    ChoiceCase{"rootVolumeHoldsWhatNoOtherVolumeDoes",
                               "/",
                               "/Volumes/Data",
                               {"/Users/me/Documents"},
                               mounted,
                               "/Users/me/Documents"},
                    ChoiceCase{"aNestedMountIsAVolumeOfItsOwn",
                               "/Volumes/Data",
                               "/Users/me",
                               {"/Volumes/Data/Nested/x"},
                               mounted,
                               "/Volumes/Data"},
                    ChoiceCase{"theNestedMountItself",
                               "/Volumes/Data/Nested",
                               "/Users/me",
                               {"/Volumes/Data/Nested/x"},
                               mounted,
                               "/Volumes/Data/Nested/x"},
                    ChoiceCase{"otherPaneAtTheVolumesRoot",
                               "/Volumes/Data",
                               "/Users/me",
                               {"/Volumes/Data"},
                               mounted,
                               "/Volumes/Data"},
                    ChoiceCase{"aSharedPrefixWithoutASlashIsAnotherVolume",
                               "/Volumes/Data",
                               "/Users/me",
                               {"/Volumes/DataX/y"},
                               mounted,
                               "/Volumes/Data"},
                    ChoiceCase{"otherPaneOnAServer",
                               "/Volumes/Data",
                               "/Users/me",
                               {"/Volumes/Data/Projects", true, false},
                               mounted,
                               "/Volumes/Data"},
                    ChoiceCase{"otherPaneInsideAnArchive",
                               "/Volumes/Data",
                               "/Users/me",
                               {"/Volumes/Data/Projects", false, true},
                               mounted,
                               "/Volumes/Data"},
                    ChoiceCase{"bothPanesAtTheSameFolder",
                               "/Volumes/Data",
                               "/Volumes/Data/Projects",
                               {"/Volumes/Data/Projects"},
                               mounted,
                               "/Volumes/Data"},
                    // Folders compare as texts: a trailing slash is another folder.
                    ChoiceCase{"sameFolderComparedAsExactText",
                               "/Volumes/Data",
                               "/Volumes/Data/Projects",
                               {"/Volumes/Data/Projects/"},
                               mounted,
                               "/Volumes/Data/Projects/"},
                    ChoiceCase{"staleListWithoutTheOtherPanesVolume",
                               "/Volumes/Data",
                               "/Users/me",
                               {"/Volumes/Data/Projects"},
                               {volume("/Volumes/Backup")},
                               "/Volumes/Data"},
                    ChoiceCase{"noVolumesListed",
                               "/Volumes/Data",
                               "/Users/me",
                               {"/Volumes/Data/Projects"},
                               {},
                               "/Volumes/Data"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace corvane
