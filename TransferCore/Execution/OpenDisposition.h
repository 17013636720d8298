#pragma once

#include <string_view>

namespace corvane {

// How a local file that the user opens from a pane is handed on, decided from its name alone.
enum class OpenDisposition {
    open,             // with the file's default application
    openInTextEditor, // scripts: shown as text, never run
    reveal,           // shown in the file browser without being opened
};

// The disposition for a file name (the last path component, not a full path): known document, picture, media
// and source extensions open; script extensions open in the text editor; dot-files and a few well-known
// whole names (README, Makefile, ...) open; everything else is only revealed. Pure; any thread.
OpenDisposition openDispositionForName(std::string_view name);

} // namespace corvane
