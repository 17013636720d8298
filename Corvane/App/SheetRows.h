#pragma once

// The rows of the main window's sheets (MainWindowSheets): what each sheet follows in the application, how it
// is built around its trigger, and what its answers act on. Each row reaches the models and controllers its
// sheet needs; the window's sheets reach only the triggers and the three models they show themselves.
//
// GUI thread only. `model` must outlive the rows.

#include "Corvane/MainWindow/MainWindowSheets.h"

#include <vector>

namespace corvane {

class AppModel;

// The rows of the application's sheets, in the order they are attached.
std::vector<SheetRow> sheetRows(AppModel &model);

} // namespace corvane
