// KEEditorMediaPreviewResponder: the media wells of a surface's value editors, carried out by the editor: a
// file or pasted data becomes the port's resource, a double click picks a file of the well's kind, removal
// clears the value. The graph and the layer panel adopt it. Main thread only.

#pragma once

#include "EditorSurface/KEEditorControllerInterface.h"
#include "Values/KEMediaPreviewComponentResponder.h"

class KEEditorMediaPreviewResponder : public KEMediaPreviewComponentResponder {
  public:
    std::vector<std::string> validFileExtensionsForMediaPreviewOfType(KEResourceType type) override;
    std::vector<std::string> validPastedDataContentTypesForMediaPreview() override;
    void mediaPreviewRemovedMediaForPort(std::uint64_t port) override;
    void mediaPreviewWasUpdatedWithURL(const std::string& fileURL, std::uint64_t port) override;
    void mediaPreviewWasUpdatedWithData(const KEDataRef& data, const std::string& type,
                                        const std::string& fileName, std::uint64_t port) override;
    void mediaPreviewOfTypeWasDoubleClickedForPort(KEResourceType type, std::uint64_t port) override;

  protected:
    ~KEEditorMediaPreviewResponder() override = default;
    // The editor that carries the wells' actions out, or none.
    virtual KEEditorControllerInterface* mediaPreviewEditor() const = 0;
};
