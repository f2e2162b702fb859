// How drop targets read the files of a drag.
//
// A drag carries files in one of two ways. Most carry a file-name list: the local file URLs of
// "text/uri-list". Some only promise files: the source writes them when the drop asks, into a folder the
// target names. Qt has no file-promise protocol of its own, so a promise is a QMimeData that also
// implements KEFilePromiseProvider (drags started inside the application).
//
// A promise is always kept into a new private folder (owner-only, inside this process's own temporary
// folder, removed when the process ends), and only what it wrote there is taken: never a file that merely
// happens to sit in a shared folder under a promised name.

#pragma once

#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class QMimeData;

// The MIME type of a file-name list.
inline constexpr const char* kKEFileNamesPasteboardType = "text/uri-list";

class KEFilePromiseProvider {
  public:
    virtual ~KEFilePromiseProvider();

    // The names (without folders) of the files the drag promises, in order.
    virtual QStringList promisedFileNames() const = 0;
    // Writes the promised files into `folder`, which exists and is empty, and returns once they are
    // written (or could not be: names missing afterwards are simply not taken).
    virtual void writePromisedFiles(const QString& folder) const = 0;
};

// The promise `data` makes, or null when it makes none.
const KEFilePromiseProvider* KEFilePromiseOf(const QMimeData* data);

// The local file paths of the drag's file-name list, in order; empty when it has none.
QStringList KEDraggedFilePaths(const QMimeData* data);

// Whether the drag holds a file-name list with at least one local file.
bool KEHasFileNameList(const QMimeData* data);

// The extension of the last component of `path`, lower-cased ("PNG" in "/a/B.PNG" gives "png"); empty
// without one (a name that starts with its only dot has none).
std::string KELowercasePathExtension(const QString& path);

// Whether `path`'s lower-cased extension is one of `extensions`.
bool KEHasExtensionIn(const QString& path, const std::vector<std::string>& extensions);

// Keeps `promise` into a new private folder and returns the paths of the promised names that `accept`
// takes and that were written there as files, in promise order. Names that are not plain file names
// ("../x", "a/b", ".", "..") are passed over. Empty when no folder could be made.
QStringList KEReceivePromisedFiles(const KEFilePromiseProvider& promise,
                                   const std::function<bool(const QString& name)>& accept);
