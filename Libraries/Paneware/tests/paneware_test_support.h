// What the drop and paste tests share: a folder of sample files, drags that list or promise files, and
// synthesized drag events.

#pragma once

#include "Paneware/KEDraggedFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace paneware_test {

// A temporary folder of files (and folders, for names ending in "/").
class SampleFiles {
  public:
    explicit SampleFiles(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const QString path = folder_.filePath(QString::fromUtf8(name));
            if (path.endsWith(QLatin1Char('/'))) {
                QDir().mkpath(path);
            } else {
                QFile file(path);
                if (file.open(QIODevice::WriteOnly)) {
                    file.write("sample");
                }
            }
        }
    }
    QString path(const char* name) const {
        QString path = folder_.filePath(QString::fromUtf8(name));
        while (path.endsWith(QLatin1Char('/'))) {
            path.chop(1);
        }
        return path;
    }

  private:
    QTemporaryDir folder_;
};

inline QMimeData* fileList(const QStringList& paths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls.push_back(QUrl::fromLocalFile(path));
    }
    data->setUrls(urls);
    return data;
}

// A drag that promises files and writes them, when asked, with `write` (by default: each name, with the
// content "promised").
class PromiseData : public QMimeData, public KEFilePromiseProvider {
  public:
    explicit PromiseData(QStringList names, std::function<void(const QString&)> write = {})
        : names_(std::move(names)), write_(std::move(write)) {}

    QStringList promisedFileNames() const override { return names_; }
    void writePromisedFiles(const QString& folder) const override {
        ++writes;
        writtenInto = folder;
        if (write_) {
            write_(folder);
            return;
        }
        for (const QString& name : names_) {
            QFile file(QDir(folder).filePath(name));
            if (file.open(QIODevice::WriteOnly)) {
                file.write("promised");
            }
        }
    }

    mutable int writes = 0;
    mutable QString writtenInto;

  private:
    QStringList names_;
    std::function<void(const QString&)> write_;
};

struct DragResult {
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

inline DragResult sendDragEnter(QWidget& view, const QMimeData& data, Qt::KeyboardModifiers modifiers = {},
                                QPoint at = QPoint(5, 5)) {
    QDragEnterEvent event(at, Qt::CopyAction | Qt::LinkAction | Qt::MoveAction, &data, Qt::LeftButton,
                          modifiers);
    QCoreApplication::sendEvent(&view, &event);
    return {event.isAccepted(), event.dropAction()};
}

inline DragResult sendDrop(QWidget& view, const QMimeData& data, Qt::KeyboardModifiers modifiers = {},
                           QPointF at = QPointF(5, 5)) {
    QDropEvent event(at, Qt::CopyAction | Qt::LinkAction | Qt::MoveAction, &data, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(&view, &event);
    return {event.isAccepted(), event.dropAction()};
}

// Enters, then drops at `at`.
inline DragResult sendDragAndDrop(QWidget& view, const QMimeData& data, Qt::KeyboardModifiers modifiers = {},
                                  QPoint at = QPoint(5, 5)) {
    sendDragEnter(view, data, modifiers, at);
    return sendDrop(view, data, modifiers, at);
}

} // namespace paneware_test
