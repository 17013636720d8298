#pragma once

// Release notes written for a test: a file in the test's folder, and the model over it and a settings file
// beside it, made as one start of the program would make them.

#include "Corvane/WhatsNew/WhatsNewModel.h"
#include "Platform/UserDefaults.h"
#include "tests/support/TempFolder.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::test {

struct NoteSpec {
    std::string title;
    std::optional<std::string> detail = std::nullopt;
    std::optional<std::string> polishTitle = std::nullopt;
    std::optional<std::string> polishDetail = std::nullopt;
    std::string audience = "users";
};

struct ReleaseSpec {
    std::string version;
    std::vector<NoteSpec> notes;
};

inline nlohmann::json textJson(const std::string &en, const std::optional<std::string> &pl)
{
    nlohmann::json text{{"en", en}};
    if (pl)
        text["pl"] = *pl;
    return text;
}

// Writes the notes document of `releases` to `file`.
inline void writeNotes(const std::filesystem::path &file, const std::vector<ReleaseSpec> &releases)
{
    nlohmann::json list = nlohmann::json::array();
    for (const ReleaseSpec &release : releases) {
        nlohmann::json items = nlohmann::json::array();
        for (const NoteSpec &note : release.notes) {
            nlohmann::json item{{"audience", note.audience},
                                {"title", textJson(note.title, note.polishTitle)}};
            if (note.detail)
                item["detail"] = textJson(*note.detail, note.polishDetail);
            items.push_back(item);
        }
        list.push_back({{"version", release.version}, {"date", "2026-12-01"}, {"items", items}});
    }
    std::ofstream(file) << nlohmann::json{{"releases", list}}.dump(2);
}

// One start of the program: its settings store (read from the folder's settings.json) and its model.
struct WhatsNewStart {
    std::unique_ptr<UserDefaults> settings;
    std::unique_ptr<WhatsNewModel> model;
};

inline WhatsNewStart startWhatsNew(const TempFolder &folder, const std::string &version,
                                   QStringList languages = {QStringLiteral("en-US")},
                                   std::optional<std::filesystem::path> notes = std::nullopt)
{
    WhatsNewStart start;
    start.settings = std::make_unique<UserDefaults>(
        UserDefaults::Options{QString::fromStdString((folder / "settings.json").string())});
    const std::filesystem::path notesFile = notes.value_or(folder / "notes.json");
    start.model = std::make_unique<WhatsNewModel>(
        *start.settings,
        WhatsNewModel::Setup{QString::fromStdString(notesFile.string()), version, std::move(languages)});
    return start;
}

} // namespace corvane::test
