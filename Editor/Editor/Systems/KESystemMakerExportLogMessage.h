// KESystemMakerExportLogMessage: one line of the export sheet's log, the text and level of one report of
// the system builder. Immutable; shared as KESystemMakerExportLogMessageRef.
//
// The log keeps one line per step: a step's "in progress" line is replaced by the report that follows it
// (its outcome), and every other report is a new line (messagesByAddingMessage).
//
// Each level shows a status mark at the start of its line (iconForLogLevel): in progress has no image and
// shows a spinner instead; an unknown level shows an empty place.

#pragma once

#include "Quiltwork/drawing_values.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The builder's report levels.
inline constexpr std::uint64_t KESystemExportLogLevelInProgress = 0;
inline constexpr std::uint64_t KESystemExportLogLevelWarning = 1;
inline constexpr std::uint64_t KESystemExportLogLevelComplete = 2;
inline constexpr std::uint64_t KESystemExportLogLevelError = 3; // ends the build
inline constexpr std::uint64_t KESystemExportLogLevelSucceeded = 4;

class KESystemMakerExportLogMessage;
using KESystemMakerExportLogMessageRef = std::shared_ptr<const KESystemMakerExportLogMessage>;
using KESystemMakerExportLog = std::vector<KESystemMakerExportLogMessageRef>;

class KESystemMakerExportLogMessage final {
    struct Passkey {};

  public:
    static KESystemMakerExportLogMessageRef newWithMessage(std::string message, std::uint64_t logLevel);
    KESystemMakerExportLogMessage(Passkey, std::string message, std::uint64_t logLevel);

    const std::string& message() const { return message_; }
    std::uint64_t logLevel() const { return logLevel_; }
    // The status image of the level: green for a finished step, yellow for a warning, red for an error,
    // a grey ring for the completed build; none for in progress and for unknown levels.
    kelvo::quiltwork::QWImageRef iconForLogLevel() const;

    // `log` (oldest first) with `message` added: it replaces the last line when that line is in progress
    // and the message is not; otherwise it is appended.
    static KESystemMakerExportLog messagesByAddingMessage(const KESystemMakerExportLog& log,
                                                         KESystemMakerExportLogMessageRef message);

  private:
    std::string message_;
    std::uint64_t logLevel_;
};
