#pragma once

// The mark of the widget that has the keyboard, wherever the style draws none: a thin frame in the
// palette's highlight colour just inside the widget's edge, which follows the keyboard from widget to
// widget in every window of the application. Widgets that mark their own focus get no frame: text fields,
// spin boxes, combo boxes, check and radio boxes, and push buttons that are not flat. The frame lets the
// mouse through and follows the widget's size. GUI thread only.

namespace corvane::FocusRing {

// Makes the frame follow the keyboard from now on; a later call does nothing.
void install();

} // namespace corvane::FocusRing
