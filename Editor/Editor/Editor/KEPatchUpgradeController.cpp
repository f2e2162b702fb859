#include "Editor/KEPatchUpgradeController.h"

#include "Model/KEPatchPrototypeNameLookup.h"
#include "Operations/KEPatchUpgrade.h"

#include "Outcome/KELog.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <set>

KEPatchUpgradeController::KEPatchUpgradeController(KEPatchUpgradeControllerDelegate* delegate, QObject* parent)
    : QObject(parent) {
    delegate_.set(delegate);
}

KEPatchUpgradeController::~KEPatchUpgradeController() {
    delete sheet_.data();
}

void KEPatchUpgradeController::checkForUpgradesInRoot(const KEPatchModelRef& root,
                                                      const KEPatchLibraryQueries& library, KEPatchUpgradeMode mode) {
    if (!root) {
        return;
    }
    KEPatchList upgraded;
    const KEInsertionModelRef model =
        KEPatchUpgrade::upgradePatchesWithLibraryPrototypes(root, library.variantsByPrototype(), &upgraded);
    offer(root, model, upgraded, library, mode);
}

void KEPatchUpgradeController::forceUpgradesInRoot(const KEPatchModelRef& root, const KEIdentifierSet& patchesToUpgrade,
                                                   const KEPatchLibraryQueries& library, KEPatchUpgradeMode mode) {
    if (!root) {
        return;
    }
    KEPatchList upgraded;
    const KEInsertionModelRef model = KEPatchUpgrade::forceUpgradePatchesWithLibraryPrototypes(
        root, library.variantsByPrototype(), patchesToUpgrade, &upgraded);
    offer(root, model, upgraded, library, mode);
}

void KEPatchUpgradeController::offer(const KEPatchModelRef& root, const KEInsertionModelRef& model,
                                     const KEPatchList& upgraded, const KEPatchLibraryQueries& library,
                                     KEPatchUpgradeMode mode) {
    if (!model || model->patch() == root) {
        return;
    }
    if (mode != KEPatchUpgradeMode::ask) {
        apply(model);
        return;
    }
    auto* delegate = delegate_.get();
    QWidget* view = delegate ? delegate->presentingViewForPatchUpgrade(*this) : nullptr;
    delete sheet_.data();
    const KEPatchPrototypeNameLookupRef lookup = library.prototypeNameLookup();
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Upgrade Patches"), tr("Upgrade Patches"),
                                QMessageBox::NoButton, view ? view->window() : nullptr);
    box->setInformativeText(informativeText(upgradedPatchNames(upgraded, lookup.get())));
    QPushButton* upgrade = box->addButton(tr("Upgrade All"), QMessageBox::AcceptRole);
    box->addButton(tr("Later"), QMessageBox::RejectRole);
    box->setDefaultButton(upgrade);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<KEPatchUpgradeController> self(this);
    connect(box, &QMessageBox::finished, this, [self, box, upgrade, model] {
        if (self && box->clickedButton() == upgrade) {
            KELog("Attempting patch upgrade.");
            self->apply(model);
        }
    });
    sheet_ = box;
    box->open();
}

void KEPatchUpgradeController::apply(const KEInsertionModelRef& model) {
    if (auto* delegate = delegate_.get()) {
        delegate->patchUpgradeControllerUpgradedToModel(*this, model);
    }
}

std::string KEPatchUpgradeController::upgradedPatchNames(const KEPatchList& upgraded,
                                                         const KEPatchPrototypeNameLookup* lookup) {
    std::set<std::string> seen;
    std::string joined;
    for (const KEPatchModelRef& patch : upgraded) {
        std::string name = lookup ? lookup->nameForPatch(*patch).value_or(patch->name()) : patch->name();
        if (!seen.insert(name).second) {
            continue;
        }
        joined += (joined.empty() ? "" : ", ") + name;
    }
    return joined;
}

QString KEPatchUpgradeController::informativeText(const std::string& names) {
    return QStringLiteral("Your composition contains older versions of builtin or shared patches. To fix bugs in "
                          "these patches, Loft will now update them to the latest version. If you encounter any "
                          "issues after upgrading, please post in Lattix Loft Feedback, and use the Undo to "
                          "reverse the upgrade. \n\nPatches to be upgraded:\n%1")
        .arg(QString::fromStdString(names));
}
