#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

namespace corvane {

// The display colour of a styling rule's colour name: the nine names of StylingRule::colorNames, compared
// exactly (case included), give colours that stay readable on the palette's background, darker on a light
// palette and lighter on a dark one; any other text gives the palette's text colour. GUI thread.
QColor stylingColor(const QString &colorName, const QPalette &palette);

} // namespace corvane
