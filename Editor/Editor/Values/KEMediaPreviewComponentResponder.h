// KEMediaPreviewComponentResponder: what a media well asks of the surface that shows it (the graph, the
// layers panel, the port configuration editor), up the responder chain. The well never makes a resource
// or a value itself: the surface says which files and pasted data it accepts for a kind of resource, turns
// a file or pasted data into a resource and the port's new value, opens the file picker on a double click,
// and removes the media. A surface that cannot import a file keeps the port's value and reports why.
//
// Main thread only.

#pragma once

#include "Model/KEImage.h"
#include "Model/KEResourceInfo.h"

#include <cstdint>
#include <string>
#include <vector>

class KEMediaPreviewComponentResponder {
  public:
    virtual ~KEMediaPreviewComponentResponder() = default;

    // Lower-case file extensions, without the dot, accepted for drops and pasted files of that kind.
    virtual std::vector<std::string> validFileExtensionsForMediaPreviewOfType(KEResourceType type) = 0;
    // The clipboard types accepted as pasted image data, best first.
    virtual std::vector<std::string> validPastedDataContentTypesForMediaPreview() = 0;
    virtual void mediaPreviewRemovedMediaForPort(std::uint64_t port) = 0;
    // A local file's path.
    virtual void mediaPreviewWasUpdatedWithURL(const std::string& fileURL, std::uint64_t port) = 0;
    // Pasted data of a clipboard type, with the file name it is to be known by ("Paste.png").
    virtual void mediaPreviewWasUpdatedWithData(const KEDataRef& data, const std::string& type,
                                                const std::string& fileName, std::uint64_t port) = 0;
    virtual void mediaPreviewOfTypeWasDoubleClickedForPort(KEResourceType type, std::uint64_t port) = 0;
};
