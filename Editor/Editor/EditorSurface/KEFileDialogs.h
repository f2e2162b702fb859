// The editor's file dialogs. Composition packages (".kelvo", ".canvas-kelvo" folders) show and choose as
// files: they carry a document icon, and entering one picks it instead of opening the folder; the Open
// dialog treats composition folders (a "graph" inside) the same way. Qt's own dialog
// is used, since the desktop's cannot be told about packages. Main thread only.

#pragma once

#include "Document/KEDocument.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QWidget;

// Where a document is saved: the chosen path and the document type to write.
struct KESaveDestination {
    std::filesystem::path path;
    std::string type;
};

// The path without trailing separators, so that "Folder.ext/" names "Folder.ext" (and has its extension).
std::filesystem::path KEPathWithoutTrailingSeparators(const std::filesystem::path& path);

// True for a folder whose extension is one of the composition package extensions, or one of
// `otherExtensions` (without the dot).
bool KEIsDocumentPackage(const std::filesystem::path& path, const std::vector<std::string>& otherExtensions = {});

// True for a composition folder: a folder without a package extension that holds a "graph" file, as the
// examples are.
bool KEIsCompositionFolder(const std::filesystem::path& path);

// Folders ending in one of `otherPackageExtensions`, and composition folders, are chosen like composition
// packages; choosing the "graph" of a composition folder chooses the folder. The dialog starts in
// KEDefaultDialogFolder().
std::vector<std::filesystem::path> KEChooseDocumentsToOpen(QWidget* parent,
                                                           std::vector<std::string> otherPackageExtensions = {});
// Where the dialogs start when nothing nearer is known: the folder of the last file chosen in one of them
// (this run of the program), else the user's documents folder (else the home folder), never the
// process's working folder.
std::filesystem::path KEDefaultDialogFolder();
// Remembers the folder of a chosen file (or package) for KEDefaultDialogFolder().
void KENoteDialogChoice(const std::filesystem::path& chosen);
// Forgets it again (tests).
void KEForgetDialogChoice();
// Where the save dialog starts: the folder of the document's file; for a document without a file that belongs
// to a system maker, the folder that holds the maker (where its compositions live); otherwise
// KEDefaultDialogFolder().
std::filesystem::path KESaveDialogFolder(KEDocument& document);
// The types offered are the document's writable types, its preferred type first. The dialog starts in
// KESaveDialogFolder(document).
std::optional<KESaveDestination> KEChooseSaveDestination(QWidget* parent, KEDocument& document,
                                                         KESaveOperation operation);
