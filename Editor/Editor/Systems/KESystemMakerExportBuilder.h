// KESystemMakerExportBuilder: what the export sheet needs of the system builder, which packages a system
// maker into a system bundle: start one build to a destination folder, following it through three
// functions, and cancel it.
//
// The builder calls `progress` (the fraction of the build done, 0 to 1), `information` (a report: text and
// KESystemExportLogLevel...) and `completion` (no error on success) on the main thread. A cancelled build
// calls no completion. KESystemBuilder is one (forSystemBuilder); tests give fakes.

#pragma once

#include "Outcome/KEError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class KESystemBuilder;

class KESystemMakerExportBuilder {
  public:
    using Progress = std::function<void(double progress)>;
    using Information = std::function<void(const std::string& message, std::uint64_t logLevel)>;
    using Completion = std::function<void(const std::optional<KEError>& error)>;

    // The system builder behind this interface; none for none.
    static std::shared_ptr<KESystemMakerExportBuilder> forSystemBuilder(std::shared_ptr<KESystemBuilder> builder);

    virtual ~KESystemMakerExportBuilder();

    // Returns at once; `destination` is the path of a folder whose name ends in ".lattix-system".
    virtual void packageSystemAndWriteToURL(const std::string& destination, Progress progress,
                                            Information information, Completion completion) = 0;
    virtual void cancelExport() = 0;
};
