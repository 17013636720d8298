#pragma once

// A document of finished bytes that the user saves where they choose: the sidebar's export of the saved
// servers, and the settings window's export of the diagnostic log. It knows nothing of what its bytes mean
// and writes them unchanged, as the whole content of the file.
//
// The document is made when its save panel opens, so the file holds what there was to save at that moment.
// Writing goes through a temporary file beside the target that replaces it only once every byte is written
// (QSaveFile): the target holds its old content or the new, never a part of it.

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QFileDialog;
class QObject;
class QWidget;

namespace corvane {

class ProfileDocument {
public:
    ProfileDocument() = default;
    explicit ProfileDocument(QByteArray data) : data_(std::move(data)) {}

    const QByteArray &data() const { return data_; }

    // The document held in the file at `path`: its regular contents, byte for byte. Anything else (nothing
    // there, a folder, a pipe or device, a file that cannot be read) gives an empty document; reading never
    // fails and never waits on a pipe. Blocking on the disk: call on the background helper only.
    static ProfileDocument read(const QString &path);

    // Writes the bytes as the whole content of `path`. None on success, else the description of the failure
    // (the file is then as it was). Blocking on the disk: call on the background helper only.
    std::optional<QString> write(const QString &path) const;

    // How a save panel offers a document.
    struct SavePanel {
        QString title;
        // With its extension: Linux adds none by itself.
        QString suggestedName;
        // The one filter of the panel, e.g. "JSON (*.json)".
        QString nameFilter;
        // Added to a name typed without an extension.
        QString defaultSuffix;
    };
    // The export of the saved servers: JSON, suggested as "Corvane servers.json".
    static SavePanel serverExport();
    // The export of the diagnostic log: plain text, suggested as "Corvane diagnostics.txt".
    static SavePanel diagnosticsExport();

    // Writes the document to `path` on the background helper and calls `written` on the GUI thread with none
    // or the failure's text; not once `receiver` has gone. GUI thread only.
    void writeInBackground(QObject *receiver, const QString &path,
                           std::function<void(std::optional<QString> failure)> written) const;

    // Asks the user where to save: shows `panel` over `parent` and, once it closes, calls `closed` with the
    // path chosen, or none when the user cancelled. Returns at once. The application's chooser is
    // fileDialogChooser; tests put in one that answers by itself.
    using Chooser = std::function<void(QWidget *parent, const SavePanel &panel,
                                       std::function<void(std::optional<QString> path)> closed)>;
    // A window-modal save panel (a QFileDialog that deletes itself once closed); `closed` is not called once
    // `parent` has gone.
    static Chooser fileDialogChooser();

    // Opens a save panel over `parent` (window-modal; it deletes itself once closed) and returns it. When the
    // user chooses a path, the document is written there on the background helper and `written` is called
    // on the GUI thread with none or the failure's text; it is not called when the panel is cancelled, nor
    // once `parent` has gone. GUI thread only.
    QFileDialog *offer(QWidget *parent, const SavePanel &panel,
                       std::function<void(std::optional<QString> failure)> written) const;

private:
    QByteArray data_;
};

} // namespace corvane
