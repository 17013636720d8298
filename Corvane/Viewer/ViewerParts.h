#pragma once

// What the viewer sheet's parts share: spacing and the read-only text view of the text and of the text read
// in a picture.

#include "Corvane/Widgets/PromptParts.h"

class QPlainTextEdit;

namespace corvane::ViewerParts {

inline constexpr int rowSpacing = 10;
inline constexpr int findRowSpacing = 8;

// A read-only, selectable text view in the monospaced font of `style`, without a frame.
QPlainTextEdit *readOnlyText(PromptParts::TextStyle style);

} // namespace corvane::ViewerParts
