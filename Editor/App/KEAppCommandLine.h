// The program's command line: the options of scripted runs, and the documents and URLs to open. The
// desktop passes documents as paths or "file:" URLs and the application's own URLs as they are.
//
// It is read before the GUI starts, so that --help and usage errors answer without a display; the
// toolkit's own options ("-platform", "-display" and the like) are accepted here and left to the GUI.

#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The program's status when it cannot start for want of a display (usage errors end with 2).
inline constexpr int kExitNoDisplay = 1;

struct KEAppCommandLine {
    // Write the first document window to this PNG once it has drawn, and quit.
    QString screenshot;
    // Write the application's own windows (welcome, each preferences pane, About, licences, documentation) as
    // PNGs into
    // this folder, and quit.
    QString screenshotAppWindows;
    bool openTime = false;
    bool newInstance = false;
    // Everything the program logs also goes to standard error, not only warnings and errors.
    bool verbose = false;
    // Paths (absolute or relative to the working folder) and URLs of the application's schemes.
    std::vector<std::string> filesAndURLs;
    // The toolkit's "-platform" and "-display" values as given; empty when not given.
    QString toolkitPlatform;
    QString toolkitDisplay;

    bool scripted() const { return !screenshot.isEmpty() || openTime || !screenshotAppWindows.isEmpty(); }

    // The program ends without starting: --help (status 0, the text on standard output) or a usage error
    // (status 2, the text on standard error).
    struct Exit {
        int status = 0;
        std::string text;
        bool toStandardOutput = false;
    };

    // Parses the program's arguments, the program's name first; each made from its bytes with
    // KEFileNameString, so that a file name that is not UTF-8 comes through.
    static std::variant<KEAppCommandLine, Exit> parse(const QStringList& arguments);
    // Why the GUI cannot start, when the windowing platform it would use needs a display that is not there:
    // the "-platform" option, else QT_QPA_PLATFORM, else X11 (Wayland first in a Wayland session); X11
    // needs DISPLAY (or "-display"), Wayland WAYLAND_DISPLAY or its default socket in XDG_RUNTIME_DIR.
    // `environment` answers a variable's value, empty when unset. None when a display is there, or when
    // the platform needs none (offscreen, for one).
    std::optional<std::string> missingDisplay(const std::function<std::string(const char*)>& environment) const;
    // One positional argument: a "file:" URL becomes its local path; everything else stays as written, its
    // bytes those that KEFileNameString was given.
    static std::string documentOrURL(const QString& argument);
};
