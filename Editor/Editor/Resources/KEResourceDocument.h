// What a resource manager needs of the document it serves: where the document lies (the base of the
// bookmarks of live files), and a place to tell it that a live resource changed or that a resource could not
// be made or kept up to date. A manager may have no document (systems' managers have none).

#pragma once

#include "Outcome/KEError.h"

#include <optional>
#include <string>

class KEResourceDocument {
  public:
    virtual ~KEResourceDocument() = default;

    // The document's file; none while it has never been saved. Any thread.
    virtual std::optional<std::string> fileURL() const = 0;
    // A live resource was replaced by its new version: the document has a change to save. Any thread.
    virtual void resourcesDidChange() = 0;
    // A resource failed (an import, an upload, a live file that changed into something unusable or can no
    // longer be found); the resource keeps its last version. Any thread.
    virtual void reportResourceError(const KEError& error) = 0;
};
