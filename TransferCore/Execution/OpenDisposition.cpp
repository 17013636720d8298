/*
 * Decides from a file name alone whether the file is opened, shown as text or only revealed. The
 * name is lowercased and composed first, then its extension is looked up; a name without an
 * extension is tried as a dot-file and then as a well-known whole name. Whatever matches nothing
 * is revealed, so an unknown type is never launched.
 */
#include "TransferCore/Execution/OpenDisposition.h"

#include "TransferCore/Execution/FileNameParts.h"
#include "TransferCore/UnicodeText.h"

#include <string>
#include <unordered_set>

namespace corvane {
namespace {

using WordSet = std::unordered_set<std::string_view>;

// Built once, on first use. The views point at string literals, which live as long as the program.
// Entries must be lowercase, since the name is lowercased before the lookup.
const WordSet &extensionsThatOpen()
{
    static const WordSet words{
        "txt",   "md",   "markdown", "rtf",       "log",  "csv",   "tsv",     "json", "xml",    "yaml",
        "yml",   "toml", "ini",      "cfg",       "conf", "plist", "strings", "tex",  "srt",    "diff",
        "patch", "sql",  "env",      "gitignore", "html", "htm",   "css",     "scss", "js",     "mjs",
        "ts",    "tsx",  "jsx",      "swift",     "c",    "h",     "cpp",     "hpp",  "cc",     "m",
        "mm",    "java", "kt",       "go",        "rs",   "cs",    "dart",    "vue",  "svelte", "png",
        "jpg",   "jpeg", "gif",      "tif",       "tiff", "bmp",   "heic",    "webp", "svg",    "ico",
        "icns",  "pdf",  "doc",      "docx",      "xls",  "xlsx",  "ppt",     "pptx", "pages",  "numbers",
        "key",   "odt",  "ods",      "odp",       "epub", "mp3",   "m4a",     "aac",  "wav",    "aiff",
        "flac",  "ogg",  "mp4",      "m4v",       "mov",  "avi",   "mkv",     "webm"};
    return words;
}

const WordSet &scriptExtensions()
{
    static const WordSet words{"py", "pyw", "rb", "pl", "pm", "php", "ps1", "psm1", "lua", "tcl", "groovy"};
    return words;
}

const WordSet &wholeNamesThatOpen()
{
    static const WordSet words{"readme",  "license",  "licence",    "changelog", "notice",
                               "authors", "makefile", "dockerfile", "gemfile",   "podfile"};
    return words;
}

} // namespace

OpenDisposition openDispositionForName(std::string_view name)
{
    // Every word of the sets is ASCII and composes to itself, so a name canonically equivalent to a word
    // composes to exactly that word and is compared byte for byte.
    const std::string lowered = toNFC(lowercased(name));
    const auto parts = FileNameParts::split(lowered);
    if (!parts.extension.empty()) {
        if (extensionsThatOpen().contains(parts.extension))
            return OpenDisposition::open;
        if (scriptExtensions().contains(parts.extension))
            return OpenDisposition::openInTextEditor;
        // An unknown extension settles the matter here: the dot-file and whole-name rules below
        // are for names without one.
        return OpenDisposition::reveal;
    }
    // The length test keeps a lone "." from counting as a dot-file; it falls through to reveal.
    if (lowered.size() > 1 && lowered.front() == '.')
        return OpenDisposition::open;
    return wholeNamesThatOpen().contains(lowered) ? OpenDisposition::open : OpenDisposition::reveal;
}

} // namespace corvane
