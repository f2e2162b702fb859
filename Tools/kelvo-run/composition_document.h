// The composition folder kelvo-run hands its tester for the PATH it was given. A bare composition folder
// is run as it is. A ".kelvo" or ".canvas-kelvo" package is opened through the document containers first,
// so that its information is checked as the editor checks it, and then run in place. A ".lattix" archive is
// unpacked, with the containers' limits and confinement, into the folder "document.kelvo" of the run's
// private temporary folder, and that goes away with the object.

#pragma once

#include "Outcome/KEError.h"

#include <string>

namespace kelvo::run {

class CompositionDocument {
  public:
    // `temporaryFolder`: a private folder of the run, where an archive is unpacked.
    [[nodiscard]] static KEResult<CompositionDocument> open(const std::string& path,
                                                            const std::string& temporaryFolder);

    CompositionDocument(CompositionDocument&& other) noexcept;
    CompositionDocument& operator=(CompositionDocument&& other) noexcept;
    CompositionDocument(const CompositionDocument&) = delete;
    CompositionDocument& operator=(const CompositionDocument&) = delete;
    // Removes the unpacked copy of an archive.
    ~CompositionDocument();

    // The folder holding "graph" and "resources/".
    const std::string& folder() const { return folder_; }

  private:
    CompositionDocument(std::string folder, std::string temporaryFolder)
        : folder_(std::move(folder)), temporaryFolder_(std::move(temporaryFolder)) {}

    std::string folder_;
    // Empty unless an archive was unpacked: then the folder itself, removed with the object.
    std::string temporaryFolder_;
};

// The error as one line for the user.
std::string describeError(const KEError& error);

} // namespace kelvo::run
