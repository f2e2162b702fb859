// Scripted runs of the program, for tests and measurements: the first document window's screenshot and its
// opening time (a composition's editor window, or the window of another kind of document kept in a folder),
// and screenshots of the application's own windows.

#pragma once

#include "Outcome/KEError.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <string_view>

class KEAppDelegate;
class KEEditorWindow;

inline constexpr int kExitOpenFailed = 3;

// The process's start, in clock ticks since boot, from the text of /proc/<pid>/stat (its 22nd field, counted
// after the command name, which may hold spaces and parentheses itself); none when the text has no such
// field.
std::optional<unsigned long long> KEProcessStartTicksFromStat(std::string_view stat);
// Milliseconds since this process started (exec), or none where /proc does not say.
std::optional<long long> KEMillisecondsSinceProcessStart();

// What a scripted run prints instead of showing an error box (which would wait for a click): "lattix-loft:
// TITLE REASON" on standard error.
void KEPrintScriptedRunError(const QString& title, const KEError& error);

// Once the window's composition has loaded: draws it, reports the time since the process started, writes the
// screenshot, quits.
class KEFirstFrame final : public QObject {
  public:
    KEFirstFrame(QElapsedTimer started, QString screenshot, bool printTime);

    void windowLoaded(KEEditorWindow* window, const KEResult<void>& result);
    // The same for the window a package document's opener returned, once it is on screen and `ready` (none:
    // at once) says its contents are in.
    void packageWindowOpened(QWidget* window, std::function<bool()> ready = {});

  private:
    void waitForExposure(KEEditorWindow* window, int attempts);
    void waitForExposure(QPointer<QWidget> window, const std::function<bool()>& ready,
                         const std::function<QPixmap()>& picture, int attempts);

    QElapsedTimer started_;
    long long beforeStarted_ = 0; // from the process's start to `started_`'s
    QString screenshot_;
    bool printTime_;
};

// Shows the welcome window, every preferences pane, the About window, the licences window and the
// documentation's start page in turn and writes each to `folder` ("welcome.png", "preferences-<pane>.png",
// "about.png", "licenses.png", "documentation.png"). False when one could not be written.
bool KEWriteAppWindowScreenshots(KEAppDelegate& delegate, const QString& folder);
