#include "KEAppCommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QUrl>

std::string KEAppCommandLine::documentOrURL(const QString& argument) {
    if (argument.startsWith(QLatin1String("file:"))) {
        const QUrl url(argument);
        // Only files of this machine: a host other than this one names a file elsewhere.
        if (url.isLocalFile() && (url.host().isEmpty() || url.host() == QLatin1String("localhost"))) {
            return url.toLocalFile().toStdString();
        }
    }
    return argument.toStdString();
}

KEAppCommandLine KEAppCommandLine::parse(const QCoreApplication& application) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Lattix Loft: opens each composition FILE (a \".lattix\" archive, a \".kelvo\" or \".canvas-kelvo\" "
        "package, or a composition folder) in a window of its own, and each \"lattix-docs:\" or "
        "\"lattix-legal:\" URL in the documentation or licences window. Without any, it shows the welcome "
        "window (or a new composition, as the preferences say). When an editor already runs for this user, "
        "the files and URLs open there."));
    parser.addHelpOption();
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Once the first window has drawn its composition, write it to PATH as a PNG and quit."),
        QStringLiteral("PATH"));
    const QCommandLineOption screenshotAppWindows(
        QStringLiteral("screenshot-app-windows"),
        QStringLiteral("Write the welcome window, each preferences pane, the About window, the licences window "
                       "and the documentation window as PNG files into FOLDER, and quit."),
        QStringLiteral("FOLDER"));
    const QCommandLineOption openTime(
        QStringLiteral("open-time"),
        QStringLiteral("Print on standard error how long the first window took to draw its loaded composition."));
    const QCommandLineOption newInstance(QStringLiteral("new-instance"),
                                         QStringLiteral("Do not hand the files to an editor already running."));
    parser.addOptions({screenshot, screenshotAppWindows, openTime, newInstance});
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Compositions or URLs to open."),
                                 QStringLiteral("[FILE|URL...]"));
    parser.process(application);

    KEAppCommandLine line;
    line.screenshot = parser.value(screenshot);
    line.screenshotAppWindows = parser.value(screenshotAppWindows);
    line.openTime = parser.isSet(openTime);
    line.newInstance = parser.isSet(newInstance);
    for (const QString& argument : parser.positionalArguments()) {
        line.filesAndURLs.push_back(documentOrURL(argument));
    }
    return line;
}
