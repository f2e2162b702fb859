// The library commands' parts apart from the editor: whether a selection can become a library patch, and
// the desktop's side of the commands (the save panel of a library file, the question before an existing
// library file is replaced, opening the user's patch folder in the desktop's file browser). The program
// uses the defaults; tests install their own answers.
//
// Main thread only.

#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class KEEditorFocus;
class KEPatchModel;
class QWidget;

struct KEEditorLibraryHooks {
    // A library file chosen by the user, `fileName` suggested; none when the panel was cancelled.
    std::function<std::optional<std::filesystem::path>(QWidget* window, const std::string& fileName)>
        chooseLibraryFile;
    // Whether `file`, which exists, may be replaced.
    std::function<bool(QWidget* window, const std::filesystem::path& file)> confirmReplace;
    // Opens the folder with the desktop's opener; whether that started.
    std::function<bool(const std::filesystem::path& folder)> openFolder;
    // Tells the user, in a modal alert, why a command could not be carried out; returns once dismissed.
    std::function<void(QWidget* window, const std::string& message, const std::string& informativeText)>
        showAlert;

    // Unset members keep the defaults (a Qt save panel, a question box, QDesktopServices).
    static void install(KEEditorLibraryHooks hooks);
    static const KEEditorLibraryHooks& installed();
};

// Exactly one selected patch, a direct subpatch of `current`, neither builtin ("builtin.") nor shipped
// ("lattix."), holding at least one subpatch.
bool KECanAddToPatchLibrary(const KEEditorFocus* focus, const KEPatchModel* current);

// The prototype a patch named `name` gets as a component of the system `identifier`: the identifier, a "."
// unless it ends in one, and the name without its white space.
std::string KESystemComponentPrototype(std::string_view identifier, std::string_view name);

// `file` ending in ".lattix" (appended when it has another or no extension).
std::filesystem::path KELibraryFileWithExtension(std::filesystem::path file);
