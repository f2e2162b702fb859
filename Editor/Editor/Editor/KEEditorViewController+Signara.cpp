// The layer import in the editor: the design tool's layers pasted from the clipboard and Signara JSON typed
// into the debug prompt, converted off the GUI thread and inserted as one edit with their images.

#include "Editor/KEEditorViewController.h"

#include "EditorCommands/KEPasteRules.h"
#include "LayerImport/KESignaraReader.h"
#include "LayerImport/KESignaraSerialization.h"
#include "Model/KELocalization.h"
#include "Operations/KEInsertionModel.h"
#include "Outcome/KELog.h"
#include "Pasteboard/KEMimePasteboard.h"
#include "PatchLibrary/KEPatchLibrary.h"

#include "Dispatch/after.h"
#include "Dispatch/concurrent_queue.h"
#include "Dispatch/main_queue.h"

#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace dispatch = kelvo::dispatch;

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The warnings alert, window-modal; `pasteAsImage` (none: the button does nothing further) for its second
// button.
void showWarningsAlert(QWidget* parent, const KESignaraWarnings& warnings, std::function<void()> pasteAsImage) {
    const KESignaraWarning::Alert alert = KESignaraWarning::alertWithWarnings(warnings);
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), qs(alert.messageText), QMessageBox::NoButton, parent);
    box->setObjectName("signaraWarnings");
    box->setInformativeText(qs(alert.informativeText));
    // Put aside with Escape or the window's close, it is read as its OK: nothing further happens.
    box->setEscapeButton(box->addButton(qs(alert.buttons[0]), QMessageBox::AcceptRole));
    QPushButton* instead = box->addButton(qs(alert.buttons[1]), QMessageBox::ActionRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QObject::connect(box, &QMessageBox::buttonClicked, box, [instead, pasteAsImage](QAbstractButton* button) {
        if (button == instead && pasteAsImage) {
            pasteAsImage();
        }
    });
    box->open();
}

// The model's image values of the resolved resources, which now carry their pictures.
KEInsertionModelRef withResolvedImages(const KEInsertionModelRef& model, const KEResolvedResources& resolved) {
    KEValuesMap values = model->values();
    for (auto& [port, value] : values) {
        if (!value || value->type() != KEValueType::Image) {
            continue;
        }
        const auto found = resolved.values.find(value->opaqueValue());
        if (found != resolved.values.end() && found->second) {
            value = found->second;
        }
    }
    return model->insertionModelWithValues(std::move(values))
        ->insertionModelWithResources(std::make_shared<const std::vector<KEResourceInfoRef>>(resolved.infos));
}

} // namespace

void KEEditorViewController::insertSignaraResult(const KEInsertionModelRef& model,
                                                 std::vector<KEProspectiveResourceRef> resources,
                                                 std::function<void()> inserted) {
    const QPointer<KEEditorViewController> guard(this);
    resolveProspectiveResources(std::move(resources), [guard, model, inserted](KEResolvedResources resolved) {
        if (!guard) {
            return;
        }
        // Layers whose pictures did not all arrive would show holes: the import inserts nothing instead.
        if (!resolved.failures.empty()) {
            KELog("Attempted to insert nil insertion model. No-op.");
            // Said, so that a paste that leaves the document as it was is not taken for one that worked.
            guard->presentError(resolved.failures.front().error);
            return;
        }
        guard->insertInsertionModel(withResolvedImages(model, resolved));
        if (inserted) {
            inserted();
        }
    });
}

void KEEditorViewController::pasteSignaraLayers(const QMimeData* data, KEPoint position, bool usePosition) {
    // The clipboard's data is taken on the GUI thread, which alone may touch it; reading it as Signara runs
    // on a background queue with a time limit.
    std::optional<KEData> bytes = KEMimePasteboard(data).dataForType(kKESignaraPasteboardType);
    const QPointer<KEEditorViewController> guard(this);
    KESignaraPasteInfo::pasteInfoFromPasteboard(
        [bytes = std::move(bytes)] { return bytes; }, dispatch::globalQueue(dispatch::GlobalPriority::High),
        dispatch::mainQueue(), kKESignaraPasteboardTimeout,
        [guard, position, usePosition](std::shared_ptr<const KESignaraPasteInfo> info) {
            if (!guard) {
                return;
            }
            if (!info) {
                guard->presentError(KESignaraError::unableToGetSignaraFromPasteboard());
                return;
            }
            KESignaraReader::processSignara(
                info->commands(), guard->currentPatchInsertionModel(), guard->patchLibrary(),
                guard->deviceScreenSize(), usePosition, position, usePosition, dispatch::globalQueue(),
                [guard, position](KESignaraReaderResult result) {
                    dispatch::mainQueue().async([guard, position, result = std::move(result)]() mutable {
                        if (!guard) {
                            return;
                        }
                        if (result.error || !result.model) {
                            guard->presentError(result.error.value_or(KESignaraError::initFailed()));
                            return;
                        }
                        auto warnings = std::move(result.warnings);
                        guard->insertSignaraResult(result.model, std::move(result.resources), [guard, warnings,
                                                                                               position] {
                            if (!warnings) {
                                return;
                            }
                            // Shown once the graph has shown the pasted layers.
                            dispatch::after(std::chrono::milliseconds(250), dispatch::mainQueue(),
                                            [guard, warnings, position] {
                                                if (!guard) {
                                                    return;
                                                }
                                                showWarningsAlert(guard, *warnings, [guard, position] {
                                                    if (!guard) {
                                                        return;
                                                    }
                                                    guard->undo();
                                                    guard->pasteImage(QGuiApplication::clipboard()->mimeData(), true,
                                                                      position);
                                                });
                                            });
                        });
                    });
                });
        });
}

void KEEditorViewController::debugProcessSignara(QAction*) {
    auto* prompt = new QDialog(this);
    prompt->setObjectName("signaraDebugPrompt");
    prompt->setWindowTitle(tr("Process Signara"));
    auto* layout = new QVBoxLayout(prompt);
    auto* title = new QLabel(tr("Process Signara"), prompt);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    layout->addWidget(new QLabel(tr("Enter JSON encoded signara below to be processed."), prompt));
    auto* field = new QPlainTextEdit(prompt);
    field->setObjectName("signaraText");
    field->setFixedSize(400, 300);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(prompt);
    buttons->addButton(tr("Process"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, prompt, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, prompt, &QDialog::reject);
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    prompt->setWindowModality(Qt::WindowModal);

    const QPointer<KEEditorViewController> guard(this);
    connect(prompt, &QDialog::accepted, this, [guard, field] {
        if (!guard) {
            return;
        }
        const std::string text = field->toPlainText().toStdString();
        std::optional<nlohmann::json> commands = KESignaraSerialization::commandsFromJSONData(text);
        if (!commands) {
            guard->presentError(KEError{kKESignaraReaderErrorDomain, 0,
                                        KELocalizedString("Unable to determine signara from provided input."), {}});
            return;
        }
        guard->importSignaraCommands(std::move(commands), false, true);
    });
    prompt->open();
}

void KEEditorViewController::importSignaraCommands(std::optional<nlohmann::json> commands, bool anchorCenterRootLayers,
                                                   bool showWarnings) {
    const QPointer<KEEditorViewController> guard(this);
    KESignaraReader::processSignara(
        std::move(commands), currentPatchInsertionModel(), patchLibrary(), deviceScreenSize(), anchorCenterRootLayers,
        KEPoint{}, false, dispatch::globalQueue(), [guard, showWarnings](KESignaraReaderResult result) {
            dispatch::mainQueue().async([guard, showWarnings, result = std::move(result)]() mutable {
                if (!guard) {
                    return;
                }
                if (result.error || !result.model) {
                    guard->presentError(result.error.value_or(KESignaraError::initFailed()));
                    return;
                }
                if (showWarnings && result.warnings) {
                    showWarningsAlert(guard, *result.warnings, nullptr);
                }
                guard->insertSignaraResult(result.model, std::move(result.resources), nullptr);
            });
        });
}
