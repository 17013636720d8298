#pragma once

// The sheet that selects or deselects the entries of a pane whose names match a mask of wildcard patterns.
// The mask starts as "*"; the line under it says at every keystroke how many of the entries shown it takes,
// through the opener's count, and the confirm button stays off while that is none. The user may instead
// describe the files in plain words and let the assistant write the mask (its include patterns, cleaned);
// without an assistant that row is absent. Confirming hands the mask, exactly as it stands, to the opener
// once and closes; Cancel and Escape call nothing. The sheet knows nothing of panes, names or marks.
// GUI thread only.

#include "Corvane/Assistant/AssistantSupport.h"
#include "Corvane/Sheets/SheetFrame.h"

#include <cstdint>
#include <functional>

class QLineEdit;

namespace corvane {

class AssistantRequestField;

class MaskSheet : public SheetFrame {
    Q_OBJECT
public:
    enum class Purpose { select, deselect };
    // How many of the entries shown the mask matches; called on the GUI thread at every change, never cached.
    using MatchCount = std::function<std::int64_t(const QString &mask)>;
    // Applies the mask, on the GUI thread.
    using Confirm = std::function<void(const QString &mask)>;

    MaskSheet(Purpose purpose, MatchCount matchCount, Confirm onConfirm, LazyAssistant assistant = {},
              QWidget *parent = nullptr);

    QLineEdit *maskEdit() const { return maskEdit_; }
    QLabel *countLabel() const { return countLabel_; }
    AssistantRequestField *requestField() const { return requestField_; }

    // The count line for `count` matches.
    static QString countText(std::int64_t count);

private:
    void updateState();
    void confirm();

    MatchCount matchCount_;
    Confirm onConfirm_;
    bool confirmed_ = false;
    QLineEdit *maskEdit_ = nullptr;
    QLabel *countLabel_ = nullptr;
    AssistantRequestField *requestField_ = nullptr;
};

} // namespace corvane
