// KEGraphLoopValuesPopover: the values a loop gives a port, one row per loop index, shown beside a node
// whose loop-count badge was clicked. While it is open the editor observes the whole loop of the chosen
// port (an output first, for that is what the loop computes); choosing a row makes that index the slice the
// graph shows. Closing it stops the observing. Opening it sends "patchPopoverOpened".
//
// Main thread only.

#pragma once

#include "Model/KEPatchModel.h"
#include "Model/KEValue.h"
#include "ModelController/KEModelController.h"

#include "Paneware/KEPopover.h"

#include <QPointer>

#include <cstdint>
#include <string>
#include <vector>

class KEPatchEditorViewController;
class QComboBox;
class QListWidget;

class KEGraphLoopValuesPopover final : public KEPopoverDelegate {
  public:
    explicit KEGraphLoopValuesPopover(KEPatchEditorViewController& surface);
    ~KEGraphLoopValuesPopover() override;

    // Shows the loop of a direct subpatch of the current patch beside its node.
    void showForPatch(std::uint64_t patch);
    void close();
    void currentPatchWillChange(const KEPatchModelRef& patch);
    // The editor observed new whole loops.
    void observedLoopValuesWillChange(const KEFullLoopValuesRef& values);

    KEPopover* popover() const { return popover_; }
    std::uint64_t shownPatch() const { return popover_ ? patch_ : 0; }
    std::uint64_t observedPort() const { return popover_ ? port_ : 0; }
    QComboBox* portChooser() const { return ports_; }
    QListWidget* valueList() const { return list_; }

    // The ports offered, outputs first, hidden ones left out, unnamed ones under their side's default name.
    static KEPortList loopPorts(const KEPatchModel& patch);
    // One row per value: "index: value" (values read as the port's type shows them).
    static std::vector<std::string> rowsForValues(const std::vector<KEValueRef>& values, const KEPortModel& port);

    void popoverDidClose(KEPopover& popover) override;

  private:
    void observePort(std::uint64_t port);
    void refreshRows(const KEFullLoopValuesRef& values);

    KEPatchEditorViewController& surface_;
    QPointer<KEPopover> popover_;
    QComboBox* ports_ = nullptr;
    QListWidget* list_ = nullptr;
    std::uint64_t patch_ = 0;
    std::uint64_t port_ = 0;
    KEPortList offered_;
};
