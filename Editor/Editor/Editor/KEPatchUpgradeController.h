// KEPatchUpgradeController: brings the library patches placed in a composition up to the library's
// versions. For a tree and the library it works out whether anything would change; then it either asks
// the user in a sheet ("Upgrade All" or "Later") or applies the upgrade at once. The upgrade itself is one
// insertion model that the delegate (the editor) inserts as one ordinary, undoable edit.
//
// Main thread only.

#pragma once

#include "Model/KEPatchModel.h"
#include "Operations/KEInsertionModel.h"
#include "Operations/KEPatchLibraryQueries.h"

#include "Toolbin/weak_delegate.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <string>

class KEPatchUpgradeController;

class QWidget;

// Held weakly.
class KEPatchUpgradeControllerDelegate {
  public:
    virtual ~KEPatchUpgradeControllerDelegate() = default;
    // The view whose window carries the sheet.
    virtual QWidget* presentingViewForPatchUpgrade(KEPatchUpgradeController& controller) = 0;
    virtual void patchUpgradeControllerUpgradedToModel(KEPatchUpgradeController& controller,
                                                       const KEInsertionModelRef& model) = 0;
};

enum class KEPatchUpgradeMode { ask = 0, atOnce = 1 };

class KEPatchUpgradeController final : public QObject {
  public:
    explicit KEPatchUpgradeController(KEPatchUpgradeControllerDelegate* delegate, QObject* parent = nullptr);
    ~KEPatchUpgradeController() override;

    void checkForUpgradesInRoot(const KEPatchModelRef& root, const KEPatchLibraryQueries& library,
                                KEPatchUpgradeMode mode);
    // Also rebuilds the patches of `patchesToUpgrade` from the library when their version has not changed.
    void forceUpgradesInRoot(const KEPatchModelRef& root, const KEIdentifierSet& patchesToUpgrade,
                             const KEPatchLibraryQueries& library, KEPatchUpgradeMode mode);

    // The sheet while it is open.
    QMessageBox* sheet() const { return sheet_; }

    // The display names of the upgraded patches, each once, in order of first appearance, joined by ", ".
    static std::string upgradedPatchNames(const KEPatchList& upgraded, const KEPatchPrototypeNameLookup* lookup);
    static QString informativeText(const std::string& names);

  private:
    void offer(const KEPatchModelRef& root, const KEInsertionModelRef& model, const KEPatchList& upgraded,
               const KEPatchLibraryQueries& library, KEPatchUpgradeMode mode);
    void apply(const KEInsertionModelRef& model);

    kelvo::toolbin::WeakDelegate<KEPatchUpgradeControllerDelegate> delegate_;
    QPointer<QMessageBox> sheet_;
};
