// KEPatchPickerPopoverController: the content of the patch picker: a search field on top, the ranked list
// of matching library patches on the left and the selected patch's description on the right. It runs the
// window's library search for the text (with the port's type and subtype when it is for a port), keeps the
// selection in a KEPatchPickerModel and tells its delegate of every selection change and of the outcome:
// a pick (Return or a double click, only with a selection) or a cancel (Escape). It reruns the search
// whenever the library says it was updated.
//
// Main thread only.

#pragma once

#include "PatchPicker/KEPatchPickerModel.h"

#include "Model/KEPatchAndValuesModel.h"
#include "Model/KEPortModel.h"

#include "Toolbin/notification_center.h"
#include "Toolbin/weak_delegate.h"

#include <QWidget>

#include <string>

class KEPatchDescriptionView;
class KEPatchLibrary;
class KEPatchPickerPopoverController;
class QLineEdit;
class QListWidget;

// Held weakly.
class KEPatchPickerPopoverControllerDelegate {
  public:
    virtual ~KEPatchPickerPopoverControllerDelegate() = default;
    virtual void patchPickerPopoverControllerDidPickPatch(KEPatchPickerPopoverController& controller,
                                                          const KEPatchAndValuesModelRef& patch) = 0;
    virtual void patchPickerPopoverControllerChangedSelectedPatch(KEPatchPickerPopoverController& controller,
                                                                  const KEPatchAndValuesModelRef& patch) = 0;
    virtual void patchPickerPopoverControllerCancelled(KEPatchPickerPopoverController& controller) = 0;
};

class KEPatchPickerPopoverController final : public QWidget {
  public:
    // Points before the interface scale.
    static constexpr int kWidth = 470;
    static constexpr int kHeight = 338;

    explicit KEPatchPickerPopoverController(QWidget* parent = nullptr);
    ~KEPatchPickerPopoverController() override;

    KEPatchPickerPopoverControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(KEPatchPickerPopoverControllerDelegate* delegate) { delegate_.set(delegate); }

    // New search inputs; nothing happens when all four are the ones in use.
    void updateWithPatchLibrary(const KEPatchLibrary* library, const std::string& searchText,
                                const KEPortModelRef& port, const std::string& platform);

    const KEPatchLibrary* patchLibrary() const { return library_; }
    const std::string& searchText() const { return searchText_; }
    const KEPatchPickerModel& model() const { return model_; }

    // The search field's text changed (also called by the field itself).
    void searchFieldChangedText(const std::string& text);
    // A key command of the search field; returns whether it was handled.
    bool searchFieldCommand(KEPatchPickerCommand command);
    // Picks the selected patch, when there is one (Return, a double click).
    void didPickSelectedPatch();
    // Selects the list row (a click in the list).
    void selectRow(int row);

    QLineEdit* searchField() const { return searchField_; }
    QListWidget* list() const { return list_; }
    KEPatchDescriptionView* descriptionView() const { return description_; }

    QSize sizeHint() const override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void updateSearchResults();
    void selectionDidChange();
    // The rows for new results; then showSelection().
    void rebuildList();
    // The selected row highlighted and in view, its description shown.
    void showSelection();

    kelvo::toolbin::WeakDelegate<KEPatchPickerPopoverControllerDelegate> delegate_;
    const KEPatchLibrary* library_ = nullptr;
    KEPortModelRef port_;
    std::string searchText_;
    std::string platform_;
    bool hasInputs_ = false;
    KEPatchPickerModel model_;
    kelvo::toolbin::NotificationToken libraryUpdated_;
    bool rebuilding_ = false;

    QLineEdit* searchField_;
    QListWidget* list_;
    KEPatchDescriptionView* description_;
};
