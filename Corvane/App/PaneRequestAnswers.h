#pragma once

// The answers to what the panes' views ask (Corvane/Pane/PaneRequests.h), each from the controller or model
// that owns the work: the transfers take drops and know the clipboard, edit and open opens and reveals files,
// the window shows quick look, the messages show failures, the connections hear of broken file promises, the
// favorites remember folders, the servers disconnect, and the command line gives the keyboard back. GUI
// thread only.

#include <memory>

namespace corvane {

class AppModel;
class PaneRequests;

// The panes' requests with every ask connected to its owner in `model` and the facts read from it; each
// answer does nothing once its owner is gone. `model`'s controllers must be made.
std::unique_ptr<PaneRequests> answeredPaneRequests(AppModel &model);

} // namespace corvane
