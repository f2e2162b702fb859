// The export sheet of a system maker: the system builder over the maker's model and last loaded documents,
// run under the export sheet shown window-modal on the maker window. The sheet closes itself when the user
// is done with it; nothing of the export stays with the maker.
//
// Main thread only.

#pragma once

#include "Systems/KESystemMakerController.h"

class QDialog;
class QWidget;

// Shows the sheet on `parent` and starts the build into the request's destination; the sheet's dialog.
QDialog* KEShowSystemMakerExportSheet(QWidget* parent, KESystemMakerController::ExportRequest request);
