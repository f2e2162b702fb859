// KESystemMakerExportComponentHostView: the content of the export sheet. It starts the system builder
// (packageSystemToURL) and follows it: a progress bar while the build runs, the log of the builder's
// reports newest first with a status mark per line, and the buttons: "Cancel" during the build, "Reveal in
// Finder" and "Done" after it. The builder's functions hold the view weakly, so reports that arrive after
// the sheet has gone are dropped.
//
// The buttons' clicks come up the responder chain (dialogButtonWasClicked) and are told apart by their
// values: "cancel" cancels the build and closes the sheet, "finder" shows the destination in the file
// viewer, anything else closes the sheet. Closing the sheet closes the dialog the view lies in.
//
// Main thread only.

#pragma once

#include "Systems/KESystemMakerExportBuilder.h"
#include "Systems/KESystemMakerExportLogMessage.h"

#include "EditorCommands/KEDialogButtonComponent.h"
#include "SharedViews/KEBasicComponentHostView.h"

#include "Quiltwork/stack_layout_component.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KESystemMakerExportComponentHostView final : public KEBasicComponentHostView,
                                                   public KEDialogButtonComponentResponder {
  public:
    using Completion = std::function<void(const std::optional<KEError>& error)>;
    // Shows a file or folder selected in the desktop's file viewer.
    using RevealURL = std::function<void(const std::string& path)>;

    explicit KESystemMakerExportComponentHostView(QWidget* parent = nullptr);
    ~KESystemMakerExportComponentHostView() override;

    // Setters of the tree's inputs: another value (another object for the builder and the list) marks the
    // tree for a rebuild.
    const std::shared_ptr<KESystemMakerExportBuilder>& systemBuilder() const { return systemBuilder_; }
    void setSystemBuilder(std::shared_ptr<KESystemMakerExportBuilder> builder);
    // The fraction of the build done, 0 to 1, shown by the bar in percent.
    double progress() const { return progress_; }
    void setProgress(double progress);
    bool completedExport() const { return completedExport_; }
    void setCompletedExport(bool completed);
    // Oldest first.
    const KESystemMakerExportLog& messages() const { return messages_; }
    void setMessages(KESystemMakerExportLog messages);
    const std::string& outputURL() const { return outputURL_; }
    void setOutputURL(std::string url) { outputURL_ = std::move(url); }

    // Starts the build to `url`; `completion` (optional) hears its end after the sheet has switched to its
    // finished state.
    void packageSystemToURL(const std::string& url, Completion completion);

    // The desktop's file viewer by default.
    void setRevealURL(RevealURL reveal) { revealURL_ = std::move(reveal); }

    void dialogButtonWasClicked(KEDialogButtonComponent& button) override;

    // Parts of the tree.
    static kelvo::quiltwork::QWComponentRef progressBarComponent(double progress);
    static kelvo::quiltwork::QWComponentRef determinateLogMessageComponentForMessage(const KESystemMakerExportLogMessage& message);
    static kelvo::quiltwork::QWComponentRef indeterminateLogMessageComponent();
    static kelvo::quiltwork::QWComponentRef logMessageRowComponent(const KESystemMakerExportLogMessage& message);
    static std::vector<kelvo::quiltwork::QWStackLayoutComponentChild> buttonsDuringExport();
    static std::vector<kelvo::quiltwork::QWStackLayoutComponentChild> buttonsAfterExport();

  protected:
    kelvo::quiltwork::QWComponentRef buildComponentFromInputs() override;

  private:
    void addReport(const std::string& message, std::uint64_t logLevel);
    void closeSheet(bool accepted);

    std::shared_ptr<KESystemMakerExportBuilder> systemBuilder_;
    double progress_ = 0.0;
    bool completedExport_ = false;
    KESystemMakerExportLog messages_;
    std::string outputURL_;
    RevealURL revealURL_;
};
