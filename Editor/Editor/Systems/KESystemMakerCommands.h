// The application's command that makes a new system maker: the user names it in a save dialog; a folder of
// that name is made there and the maker is saved inside it under the same name (".lattix-system-maker"
// appended), then opens in its window. The designer then puts composition documents into that folder.
//
// Main thread only. The dialogs are replaceable, so that tests can answer them.

#pragma once

#include "Outcome/KEError.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class KEDocumentController;
class QWidget;

struct KENewSystemMakerDialogs {
    // The save dialog titled "Create a New System" with the name "New System"; none when cancelled.
    std::function<std::optional<std::filesystem::path>(QWidget* parent)> chooseLocation;
    // An application-modal alert made from the error.
    std::function<void(QWidget* parent, const KEError& error)> showError;

    // The standard dialog and message box.
    static KENewSystemMakerDialogs standard();
};

// Runs the command. The answer is the new maker's path, or none when the user cancelled or it failed (the
// failure has been shown then).
std::optional<std::filesystem::path> KENewSystemMaker(KEDocumentController& controller, QWidget* parent,
                                                      const KENewSystemMakerDialogs& dialogs);

// Installs system makers in the application: the document controller opens ".lattix-system-maker" folders
// as maker documents, editor windows get the File menu's "New System Maker…", and a maker's add button and
// publish button reach the document controller and the export sheet.
void KEInstallSystemMaker(KEDocumentController& controller);

// The system identifier of the maker folder on a later turn of the main queue: the open maker document's
// (with its unsaved changes), else the folder's; none for a folder that is no readable maker. What the
// compositions of a maker ask.
void KESystemIdentifierOfMaker(const std::filesystem::path& maker,
                               std::function<void(std::optional<std::string>)> completion);
