// The benchmarks' one application object, made on first use, on the offscreen platform unless
// QT_QPA_PLATFORM names another.

#pragma once

#include <QApplication>

#include <string>

namespace kelvo::bench {

inline QApplication& offscreenApplication(const char* name) {
    static int argc = 1;
    static std::string program = name;
    static char* argv[] = {program.data(), nullptr};
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        return new QApplication(argc, argv);
    }();
    return *app;
}

} // namespace kelvo::bench
