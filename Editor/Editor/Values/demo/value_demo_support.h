// What the port value demos share: their command line, and the end of a run: live values on screen, or a
// picture written to a file.

#pragma once

#include <QApplication>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <functional>

namespace valuedemo {

// Reads `[--screenshot FILE]` into `screenshot` (null without it); prints the usage and answers false for
// anything else.
inline bool parseArguments(int argc, char** argv, const char* program, const char*& screenshot) {
    screenshot = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            screenshot = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--screenshot FILE]\n", program);
            return false;
        }
    }
    return true;
}

// Writes `image` to `screenshot` as a PNG; the program's exit status.
inline int writeScreenshot(const QImage& image, const char* screenshot, const char* program) {
    if (!image.save(QString::fromLocal8Bit(screenshot), "PNG")) {
        std::fprintf(stderr, "%s: could not write %s\n", program, screenshot);
        return 1;
    }
    return 0;
}

// Without a screenshot: feeds new live values every `intervalMs` until the program quits. With one: feeds
// a few frames, so that the picture shows values taken in place after the first mount, grabs `window`,
// calls `unmount` and writes the picture.
inline int runOrWriteScreenshot(QWidget& window, const std::function<void()>& feed, int intervalMs,
                                const std::function<void()>& unmount, const char* screenshot,
                                const char* program) {
    if (screenshot == nullptr) {
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, feed);
        timer.start(intervalMs);
        return QApplication::exec();
    }
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        feed();
    }
    QApplication::processEvents();
    const QImage image = window.grab().toImage();
    unmount();
    return writeScreenshot(image, screenshot, program);
}

} // namespace valuedemo
