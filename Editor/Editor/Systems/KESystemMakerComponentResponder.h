// KESystemMakerComponentResponder: what the user did to a system maker in its window, one message per
// change. The maker's content view sends each through ke_sendAction up the responder chain, where the
// maker's controller (the view's next responder) handles it by changing the maker model and handing the
// new model back to the view. Every message is on the main thread.

#pragma once

#include "Model/KEImage.h"

#include <cstdint>
#include <filesystem>
#include <string>

class KESystemMakerComponentResponder {
  public:
    virtual ~KESystemMakerComponentResponder();

    // The text of the field `identifier` ("name", "system", "author", "version", "description") changed
    // while that field was not the one being edited; sent before the update of the text.
    virtual void systemMakerDidBeginEditingValueWithIdentifier(const std::string& identifier) = 0;

    // The whole text of a field, as typed, at every change.
    virtual void systemMakerDidUpdateName(const std::string& name) = 0;
    virtual void systemMakerDidUpdateSystem(const std::string& system) = 0;
    virtual void systemMakerDidUpdateAuthor(const std::string& author) = 0;
    virtual void systemMakerDidUpdateDescription(const std::string& detailedDescription) = 0;
    virtual void systemMakerDidUpdateVersion(const std::string& version) = 0;

    // A new icon for the scale key ("@1x", "-large@2x", ...); null removes the icon of that key (deleted,
    // or a file or data that is not an image).
    virtual void systemMakerDidUpdateIcon(const KEImageRef& image, const std::string& scaleName) = 0;

    // The disclosure arrow of the maker document at `url` was clicked.
    virtual void systemMakerDidToggleExpansionOfMakerWithURL(const std::filesystem::path& url) = 0;
    // The export check box of the component whose patch has this identifier was clicked.
    virtual void systemMakerDidToggleExportOfComponentWithIdentifier(std::uint64_t identifier) = 0;
    virtual void systemMakerDidAddComponentMakerDocument() = 0;
    // The remove button was clicked with the row at `index` of the shown rows selected (any kind of row);
    // the receiver acts only when a document row is there.
    virtual void systemMakerDidRemoveComponentMakerDocumentAtIndex(std::uint64_t index) = 0;
    // A document row was double-clicked.
    virtual void systemMakerDidRequestToEditMakerDocumentWithURL(const std::filesystem::path& url) = 0;

    // Return in a one-line field or Escape in any field ended the editing of the field `identifier`.
    virtual void systemMakerDidEndEditingValueWithIdentifier(const std::string& identifier) = 0;
};
