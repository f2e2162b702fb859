// The program's command line: the options of scripted runs, and the documents and URLs to open. The
// desktop passes documents as paths or "file:" URLs and the application's own URLs as they are.

#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

class QCoreApplication;

struct KEAppCommandLine {
    // Write the first document window to this PNG once it has drawn, and quit.
    QString screenshot;
    // Write the application's own windows (welcome, each preferences pane, About, licences, documentation) as
    // PNGs into
    // this folder, and quit.
    QString screenshotAppWindows;
    bool openTime = false;
    bool newInstance = false;
    // Paths (absolute or relative to the working folder) and URLs of the application's schemes.
    std::vector<std::string> filesAndURLs;

    bool scripted() const { return !screenshot.isEmpty() || openTime || !screenshotAppWindows.isEmpty(); }

    // Parses the application's arguments; exits the process for --help or a usage error.
    static KEAppCommandLine parse(const QCoreApplication& application);
    // One positional argument: a "file:" URL becomes its local path; everything else stays as written.
    static std::string documentOrURL(const QString& argument);
};
