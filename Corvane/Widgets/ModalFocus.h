#pragma once

// Keeps the keyboard with a modal dialog while it is open. A click on the window that a window-modal dialog
// blocks makes some window managers (Openbox, for one) activate that window, which then takes no input:
// keys go nowhere until the person clicks the dialog. From install() on, a window activated while a modal
// dialog blocks it hands the activation on to the dialog, in every window of the application; and once a
// modal dialog closes leaving no window active, the window it stood on is activated again, so its keyboard
// focus (a pane's listing, say) has the keys once more. GUI thread only.

namespace corvane::ModalFocus {

// Makes activation follow the modal dialogs from now on; a later call does nothing.
void install();

} // namespace corvane::ModalFocus
