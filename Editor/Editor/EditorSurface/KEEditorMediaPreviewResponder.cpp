#include "EditorSurface/KEEditorMediaPreviewResponder.h"

#include "EditorCommands/KEDialogButtonComponent.h"
#include "EditorCommands/KEPasteRules.h"
#include "Resources/KEProspectiveResource.h"

std::vector<std::string>
KEEditorMediaPreviewResponder::validFileExtensionsForMediaPreviewOfType(KEResourceType type) {
    switch (type) {
    case KEResourceType::Image:
        return {"png", "jpg", "jpeg", "psd", "tiff", "tif"};
    case KEResourceType::Video:
        return {"mp4", "mov"};
    case KEResourceType::Sound:
        return {"mp3", "aif", "aiff", "wav", "m4a"};
    default:
        return {};
    }
}

std::vector<std::string> KEEditorMediaPreviewResponder::validPastedDataContentTypesForMediaPreview() {
    if (const auto* media = dynamic_cast<const KEExternalMediaCoordinator*>(mediaPreviewEditor())) {
        return media->validPastedDataContentTypes();
    }
    return KEValidPastedDataContentTypes(false);
}

void KEEditorMediaPreviewResponder::mediaPreviewRemovedMediaForPort(std::uint64_t port) {
    if (KEEditorControllerInterface* editor = mediaPreviewEditor()) {
        editor->setValue(KEValueRef(), port);
    }
}

void KEEditorMediaPreviewResponder::mediaPreviewWasUpdatedWithURL(const std::string& fileURL,
                                                                  std::uint64_t port) {
    if (KEEditorControllerInterface* editor = mediaPreviewEditor()) {
        editor->updateResource(KEProspectiveResource::resourceWithURL(fileURL, false), port);
    }
}

void KEEditorMediaPreviewResponder::mediaPreviewWasUpdatedWithData(const KEDataRef& data,
                                                                   const std::string& type,
                                                                   const std::string& fileName,
                                                                   std::uint64_t port) {
    if (KEEditorControllerInterface* editor = mediaPreviewEditor()) {
        editor->updateResourceWithData(data, type, fileName, port);
    }
}

void KEEditorMediaPreviewResponder::mediaPreviewOfTypeWasDoubleClickedForPort(KEResourceType type,
                                                                              std::uint64_t port) {
    if (KEEditorControllerInterface* editor = mediaPreviewEditor()) {
        editor->updateResourceBySelectingMediaOfType(static_cast<std::uint64_t>(type), port);
    }
}
