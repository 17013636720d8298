#pragma once

// The Privacy tab's rows for the assistant's model server: a switch that uses a model server on this
// computer (off: no assistant, as without a server), its address and the model's name, with a help text
// saying that the assistant's texts go to that server only and that only this computer's addresses are used.
// The fields write on Return or when they lose the focus, not on every key, and are disabled while the
// switch is off. They follow the settings' changes. The controls carry object names ("modelServerSwitch",
// "modelServerAddress", "modelServerModel") for tests.
//
// GUI thread only; the settings must outlive the rows.

class QFormLayout;

namespace corvane {

class ModelServerSettings;

void addModelServerRows(QFormLayout &form, ModelServerSettings &settings);

} // namespace corvane
