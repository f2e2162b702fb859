#include "Paneware/KEDraggedFiles.h"

#include "Outcome/KELog.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <mutex>

KEFilePromiseProvider::~KEFilePromiseProvider() = default;

namespace {

// The folder that holds the folders of kept promises; made on first use, removed with the process.
const QTemporaryDir* promiseRoot() {
    static std::once_flag once;
    static std::unique_ptr<QTemporaryDir> root;
    std::call_once(once, [] {
        root =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/lattix-loft-drops-XXXXXX"));
        if (!root->isValid()) {
            KELog("Could not make the folder for dropped files: " + root->errorString().toStdString());
        }
    });
    return root->isValid() ? root.get() : nullptr;
}

bool isPlainFileName(const QString& name) {
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace

const KEFilePromiseProvider* KEFilePromiseOf(const QMimeData* data) {
    return dynamic_cast<const KEFilePromiseProvider*>(data);
}

QStringList KEDraggedFilePaths(const QMimeData* data) {
    QStringList paths;
    if (data == nullptr || !data->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            paths.push_back(url.toLocalFile());
        }
    }
    return paths;
}

bool KEHasFileNameList(const QMimeData* data) {
    return !KEDraggedFilePaths(data).isEmpty();
}

std::string KELowercasePathExtension(const QString& path) {
    QString name = path;
    while (name.endsWith(QLatin1Char('/'))) {
        name.chop(1);
    }
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) {
        return {};
    }
    return name.mid(dot + 1).toLower().toStdString();
}

bool KEHasExtensionIn(const QString& path, const std::vector<std::string>& extensions) {
    const std::string extension = KELowercasePathExtension(path);
    return !extension.empty() &&
           std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

QStringList KEReceivePromisedFiles(const KEFilePromiseProvider& promise,
                                   const std::function<bool(const QString& name)>& accept) {
    QStringList wanted;
    for (const QString& name : promise.promisedFileNames()) {
        if (isPlainFileName(name) && accept(name) && !wanted.contains(name)) {
            wanted.push_back(name);
        }
    }
    QStringList received;
    if (wanted.isEmpty()) {
        return received;
    }
    const QTemporaryDir* root = promiseRoot();
    if (root == nullptr) {
        return received;
    }
    QTemporaryDir folder(root->filePath(QStringLiteral("drop-XXXXXX")));
    if (!folder.isValid()) {
        KELog("Could not make a folder for dropped files: " + folder.errorString().toStdString());
        return received;
    }
    // The files stay for their receivers to read; the root goes with the process.
    folder.setAutoRemove(false);
    promise.writePromisedFiles(folder.path());
    for (const QString& name : wanted) {
        const QString path = folder.filePath(name);
        if (QFileInfo(path).isFile()) {
            received.push_back(path);
        }
    }
    return received;
}
