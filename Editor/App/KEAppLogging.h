// The program's log: its own lines and the GUI toolkit's messages go to the system log, and to the terminal
// only when they are warnings or errors, or when the user runs it with --verbose.

#pragma once

#include "Outcome/KELog.h"

#include <QtGlobal>

// The level at which a toolkit message joins the program's log.
KELogLevel KELogLevelOfQtMessage(QtMsgType type);

// Once, first thing in the program.
void KEStartProgramLog(bool verbose);
