#include "KEAppCommandLine.h"

#include "Document/KEFileName.h"

#include <QCommandLineParser>
#include <QStringList>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace {

// The options the GUI toolkit reads from the command line itself; they are no usage error here.
const char* const kToolkitOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "session", "display", "geometry", "title", "name", "style", "stylesheet", "qmljsdebugger",
};
const char* const kToolkitFlags[] = {"reverse", "nograb", "dograb", "sync", "widgetcount", "testability"};

} // namespace

std::string KEAppCommandLine::documentOrURL(const QString& argument) {
    if (argument.startsWith(QLatin1String("file:"))) {
        const QUrl url(argument);
        // Only files of this machine: a host other than this one names a file elsewhere.
        if (url.isLocalFile() && (url.host().isEmpty() || url.host() == QLatin1String("localhost"))) {
            // The path's bytes as the URL encodes them, whether or not they are UTF-8.
            return KEFileNameOfURL(url);
        }
    }
    return KEFileNameBytes(argument);
}

std::variant<KEAppCommandLine, KEAppCommandLine::Exit> KEAppCommandLine::parse(const QStringList& arguments) {
    QCommandLineParser parser;
    // "-platform xcb" as the toolkit writes it, not "-p -l -a ...".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "Lattix Loft: opens each composition FILE (a \".lattix\" archive, a \".kelvo\" or \".canvas-kelvo\" "
        "package, or a composition folder) in a window of its own, and each \"lattix-docs:\" or "
        "\"lattix-legal:\" URL in the documentation or licences window. Without any, it shows the welcome "
        "window (or a new composition, as the preferences say). When an editor already runs for this user, "
        "the files and URLs open there."));
    const QCommandLineOption help = parser.addHelpOption();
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
    const QCommandLineOption verbose(
        QStringLiteral("verbose"),
        QStringLiteral("Write everything the program logs to standard error too; without it only warnings and "
                       "errors appear there, and the rest goes to the system log."));
    parser.addOptions({screenshot, screenshotAppWindows, openTime, newInstance, verbose});
    for (const char* name : kToolkitOptionsWithValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("VALUE"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : kToolkitFlags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Compositions or URLs to open."),
                                 QStringLiteral("[FILE|URL...]"));

    if (!parser.parse(arguments)) {
        return Exit{2,
                    (QStringLiteral("lattix-loft: ") + parser.errorText() +
                     QStringLiteral("\nTry \"lattix-loft --help\" for the options.\n"))
                        .toStdString(),
                    false};
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        // The toolkit names the program after the running binary's file, or with a placeholder before the
        // application object exists; the help always names the installed command.
        QString text = parser.helpText();
        const QString usage = QStringLiteral("Usage: ");
        const qsizetype nameEnd = text.indexOf(QLatin1Char(' '), usage.size());
        if (text.startsWith(usage) && nameEnd > 0) {
            text.replace(usage.size(), nameEnd - usage.size(), QStringLiteral("lattix-loft"));
        }
        return Exit{0, text.toStdString(), true};
    }

    KEAppCommandLine line;
    line.screenshot = parser.value(screenshot);
    line.screenshotAppWindows = parser.value(screenshotAppWindows);
    line.openTime = parser.isSet(openTime);
    line.newInstance = parser.isSet(newInstance);
    line.verbose = parser.isSet(verbose);
    line.toolkitPlatform = parser.value(QStringLiteral("platform"));
    line.toolkitDisplay = parser.value(QStringLiteral("display"));
    for (const QString& argument : parser.positionalArguments()) {
        line.filesAndURLs.push_back(documentOrURL(argument));
    }
    return line;
}

std::optional<std::string>
KEAppCommandLine::missingDisplay(const std::function<std::string(const char*)>& environment) const {
    QString platforms = toolkitPlatform;
    if (platforms.isEmpty()) {
        platforms = QString::fromStdString(environment("QT_QPA_PLATFORM"));
    }
    if (platforms.isEmpty()) {
        platforms = environment("XDG_SESSION_TYPE") == "wayland" ? QStringLiteral("wayland;xcb") : QStringLiteral("xcb");
    }
    const bool x11 = !toolkitDisplay.isEmpty() || !environment("DISPLAY").empty();
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    std::error_code error;
    const bool wayland = !environment("WAYLAND_DISPLAY").empty() ||
                         (!runtime.empty() && std::filesystem::exists(std::filesystem::path(runtime) / "wayland-0", error));
    // The toolkit tries each platform named in turn; one that can start is enough.
    for (const QString& entry : platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();
        if (name == QLatin1String("xcb") ? x11 : !name.startsWith(QLatin1String("wayland")) || wayland) {
            return std::nullopt;
        }
    }
    return "lattix-loft: no display is available (neither DISPLAY nor WAYLAND_DISPLAY is set); start it in a "
           "desktop session.\n";
}
