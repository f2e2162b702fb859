#include "KEAppLogging.h"

#include "Outcome/KESystemLog.h"

#include <QString>

namespace {

void toolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    KELog(KELogLevelOfQtMessage(type), qFormatLogMessage(type, context, message).toStdString());
}

} // namespace

KELogLevel KELogLevelOfQtMessage(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
        return KELogLevel::info;
    case QtWarningMsg:
        return KELogLevel::warning;
    case QtCriticalMsg:
    case QtFatalMsg:
        return KELogLevel::error;
    }
    return KELogLevel::warning;
}

void KEStartProgramLog(bool verbose) {
    KEStartSystemLog("lattix-loft", verbose);
    // A fatal message still ends the process once it is written.
    qInstallMessageHandler(toolkitMessage);
}
