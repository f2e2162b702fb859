// KEPatchInfoPopoverController: the content of the popover that tells about a patch beside its node. For
// a patch the user may not edit it is read-only: the documentation of the patch's library entry, or a line
// saying there is none. For a patch the user may edit it is a small editor with three tabs: "Patch Setup"
// (name, identifier and platform), "Port Setup" (the port list editor) and "Documentation" (the patch's own
// "about" text). It never changes the document: every edit is reported to its delegate as the whole
// changed patch, and the owner gives the merged patch back with setPatchModel().
//
// Main thread only.

#pragma once

#include "PatchLibrary/KEPatchLibraryInfo.h"
#include "Values/PortConfiguration/KEPortConfigurationPage.h"

#include "Model/KEPatchModel.h"

#include "Toolbin/weak_delegate.h"

#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>

class KEExternalMediaCoordinator;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

// Held weakly.
class KEPatchInfoPopoverDelegate {
  public:
    virtual ~KEPatchInfoPopoverDelegate() = default;
    virtual void patchInfoPopoverDidUpdatePatch(const KEPatchModelRef& patch) = 0;
};

class KEPatchInfoPopoverController final : public QWidget, private KEPortConfigurationSink {
  public:
    enum Tab { patchSetup = 0, portSetup = 1, documentation = 2 };
    // Sends a usage event with its properties.
    using EventSink = std::function<void(const std::string& name, const std::map<std::string, std::string>&)>;

    KEPatchInfoPopoverController(KEPatchModelRef patch, bool editable, std::string systemMakerIdentifier,
                                 KEPatchLibraryInfoRef libraryInfo, std::shared_ptr<KEResourceManager> resourceManager,
                                 KEValueFormatterRef valueFormatter, QWidget* parent = nullptr);
    ~KEPatchInfoPopoverController() override;

    KEPatchInfoPopoverDelegate* popoverDelegate() const { return delegate_.get(); }
    void setPopoverDelegate(KEPatchInfoPopoverDelegate* delegate) { delegate_.set(delegate); }
    // The editor's media picker and pasted-image scale for the port setup's media defaults.
    void setMediaCoordinator(KEExternalMediaCoordinator* coordinator);
    // By default the program's usage log.
    void setEventSink(EventSink sink) { events_ = std::move(sink); }

    const KEPatchModelRef& patchModel() const { return patch_; }
    void setPatchModel(KEPatchModelRef patch);
    bool editable() const { return editable_; }
    int selectedTabIndex() const { return selectedTab_; }
    // A tab chosen by the user: sends "patchInfoTabChanged" from the shown tab to this one, then shows it.
    void selectTab(int index);

    QTabWidget* tabs() const { return tabs_; }
    QLineEdit* nameField() const { return name_; }
    QLineEdit* identifierField() const { return identifier_; }
    QComboBox* platformField() const { return platform_; }
    QPlainTextEdit* documentationField() const { return about_; }
    KEPortConfigurationPage* portPage() const { return ports_; }

    // The popover's size in points before the interface scale.
    static QSizeF popoverSize(bool editable, bool showsMediaPreview, std::optional<QSizeF> mediaPixelSize);
    // A media preview's size: the shorter side at most 300 points, the aspect kept; a missing or empty
    // media size gives the read-only size.
    static QSizeF mediaPreviewSize(std::optional<QSizeF> mediaPixelSize);
    static bool showsMediaPreview(const KEPatchModel& patch);
    static std::string analyticsTabNameForIndex(int index);
    // The identifier of the system being made with its "." delimiter ("kit" gives "kit.", "kit." stays).
    static std::string systemIdentifierPrefixWithDelimiter(const std::string& identifier);
    static std::string prototypeWithoutSystemIdentifierPrefix(const std::string& prototype, const std::string& prefix);
    // The patch with a string set in its editor data's library information.
    static KEPatchModelRef patchWithLibraryInfoValue(const KEPatchModel& patch, const std::string& key,
                                                     const std::string& value);
    static std::string libraryInfoValue(const KEPatchModel& patch, const std::string& key);

    QSize sizeHint() const override;

  protected:
    // Escape in a field is answered there: it neither ends the editing nor closes the popover.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void patchConfigurationDidUpdatePatch(const KEPatchModelRef& patch) override;
    void report(const KEPatchModelRef& patch);
    QWidget* makePatchSetup();
    QWidget* makeDocumentation();
    void refreshFields();

    KEPatchModelRef patch_;
    bool editable_;
    std::string systemMakerIdentifier_;
    KEPatchLibraryInfoRef libraryInfo_;
    int selectedTab_ = portSetup;
    kelvo::toolbin::WeakDelegate<KEPatchInfoPopoverDelegate> delegate_;
    EventSink events_;
    bool refreshing_ = false;

    QTabWidget* tabs_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* identifier_ = nullptr;
    QComboBox* platform_ = nullptr;
    QPlainTextEdit* about_ = nullptr;
    KEPortConfigurationPage* ports_ = nullptr;
};
