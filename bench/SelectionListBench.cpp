// The listing export and the selection list against the standard tools (bench/selection-list-compare.sh):
//   BM_ExportListing: a folder of 100,000 entries listed, rendered as text and written to a file, as the
//     export does once the save panel has answered (against `ls -l > file`);
//   BM_LoadList: a list file of about 4 MB read, its names taken and matched against 100,000 listed names, as
//     loading a selection list does (against `grep -Fxf list names`).
// The script hands over the folder (CORVANE_BENCH_FOLDER), the list (CORVANE_BENCH_LIST) and the listed names
// (CORVANE_BENCH_NAMES).

#include "BenchSupport.h"
#include "Corvane/Menus/SelectionLists.h"
#include "Corvane/Pane/ListingTexts.h"
#include "Corvane/Profiles/ProfileDocument.h"
#include "LocalFS/LocalFileService.h"
#include "TransferCore/Listing/ListingCursor.h"
#include "TransferCore/Listing/SelectionText.h"

namespace corvane {
namespace {

void BM_ExportListing(benchmark::State &state)
{
    const char *folder = bench::environmentValue("CORVANE_BENCH_FOLDER");
    if (!folder) {
        state.SkipWithError("CORVANE_BENCH_FOLDER is not set");
        return;
    }
    LocalFileService service;
    const QString target = QString::fromStdString(std::filesystem::path(folder).parent_path() / "export.txt");
    for (auto _ : state) {
        const std::vector<RemoteEntry> entries = service.listDirectory(folder, {});
        const std::string text =
            ListingExport::render(entries, folder, ListingExport::Format::text, listingExportDateStyle());
        if (ProfileDocument(QByteArray::fromStdString(text)).write(target))
            state.SkipWithError("the export could not be written");
    }
}
BENCHMARK(BM_ExportListing)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadList(benchmark::State &state)
{
    const char *list = bench::environmentValue("CORVANE_BENCH_LIST");
    const std::vector<std::string> names =
        bench::linesFromEnvironment("CORVANE_BENCH_NAMES", [] { return std::vector<std::string>(); });
    if (!list || names.empty()) {
        state.SkipWithError("CORVANE_BENCH_LIST or CORVANE_BENCH_NAMES is not set");
        return;
    }
    for (auto _ : state) {
        const std::optional<std::string> text = SelectionLists::readList(list);
        if (!text) {
            state.SkipWithError("the list was refused");
            return;
        }
        ListingCursor cursor;
        benchmark::DoNotOptimize(cursor.selectNames(SelectionText::names(*text), names));
        benchmark::DoNotOptimize(cursor.marks.size());
    }
}
BENCHMARK(BM_LoadList)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace corvane
