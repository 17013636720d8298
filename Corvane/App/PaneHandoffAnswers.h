#pragma once

// The answers to what the panes' views hand over (Corvane/Pane/PaneHandoffs.h), each from the controller or
// model that owns the work: the transfers take drops and know the clipboard, edit and open opens and
// reveals files, the window shows quick look, the messages show failures, the connections hear of broken
// file promises, the favorites remember folders, the servers disconnect, and the command line gives the
// keyboard back. GUI thread only.

namespace corvane {

class AppModel;

// Has the owners in `model` answer the handoffs of its sides; each answer does nothing once its owner is
// gone.
void answerPaneHandoffs(AppModel &model);

} // namespace corvane
