// What the editor's developer programs share: reading their command line, running the event loop until a
// condition holds, and opening a composition in a document of their own.

#pragma once

#include "Document/KEDocument.h"

#include "Dispatch/main_queue.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <cstdio>
#include <cstring>

// A screen program's command line: `--screenshot FILE` and then the program's own arguments.
struct KEShotArguments {
    QString file;
    std::vector<std::string> rest;
};

// Reads `--screenshot FILE` followed by `minimum` to `maximum` arguments; prints `usage` and answers nothing
// for any other command line.
inline std::optional<KEShotArguments> readShotArguments(int argc, char** argv, int minimum, int maximum,
                                                        const char* usage) {
    const int rest = argc - 3;
    if (argc < 3 || std::strcmp(argv[1], "--screenshot") != 0 || rest < minimum || rest > maximum) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return std::nullopt;
    }
    return KEShotArguments{QString::fromLocal8Bit(argv[2]), std::vector<std::string>(argv + 3, argv + argc)};
}

// Runs the main queue and Qt's events until `done` or the time is up; answers `done`.
inline bool waitFor(const std::function<bool()>& done, int milliseconds = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds) {
            return false;
        }
        kelvo::dispatch::mainQueue().drain();
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// The composition at `path` read into a new document whose private folders go under `temporaryFolder`.
inline KEResult<std::shared_ptr<KEDocument>> openDocumentAndWait(const std::filesystem::path& path,
                                                                 const std::filesystem::path& temporaryFolder,
                                                                 int milliseconds = 60000) {
    KEDocument::Options options;
    options.temporaryFolder = temporaryFolder;
    KEResult<std::shared_ptr<KEDocument>> created = KEDocument::create(options);
    if (!created) {
        return created.error();
    }
    const std::shared_ptr<KEDocument> document = created.value();
    // Shared with the callback: an answer after the time is up finds it still there.
    auto read = std::make_shared<std::optional<KEResult<void>>>();
    if (KEResult<void> started = document->read(path, [read](KEResult<void> result) { *read = result; });
        !started) {
        return started.error();
    }
    if (!waitFor([&] { return read->has_value(); }, milliseconds)) {
        return KEError{"com.orvanta.Kelvo.document", 1, "no answer in time", {}};
    }
    if (!**read) {
        return (*read)->error();
    }
    return document;
}
