// The preferences window: a small titled window whose toolbar switches between the panes "General",
// "Patches", "Viewer", "Systems" and, when that category has rows, "Experiments". A checkbox writes its
// preference at once; there is no apply or cancel step. The window's content is 480 points wide and follows
// the height of the selected pane, between 100 and 500 points. Main thread only.

#pragma once

#include "AppWindows/KEEditablePreference.h"

#include <QMainWindow>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>

class KENSToolbarComponent;
class KESharedPatchLibrary;

// One preference row: its checkbox and, under it, the explanation when there is one.
class KEPreferencesValueComponent final : public QWidget {
  public:
    // None when the row's display style is not the checkbox.
    static KEPreferencesValueComponent* newWithPreference(const KEEditablePreferenceRef& preference);

    explicit KEPreferencesValueComponent(KEEditablePreferenceRef preference);
    const KEEditablePreferenceRef& preference() const { return preference_; }
    // The checkbox's action: the new value goes to the preference's setter; nothing is rebuilt.
    void preferenceCheckboxToggled(bool checked);

  private:
    KEEditablePreferenceRef preference_;
};

// The window's content: the toolbar component and the pane it selects.
class KEPreferencesWindowHostView final : public QWidget {
  public:
    static constexpr int kPaneWidth = 480;
    static constexpr int kMinimumPaneHeight = 100;
    static constexpr int kMaximumPaneHeight = 500;

    KEPreferencesWindowHostView(KESharedPatchLibrary& library, QWidget* parent = nullptr);
    ~KEPreferencesWindowHostView() override;

    void setPreferences(KEPreferenceCategories preferences);
    const KEPreferenceCategories& preferences() const { return preferences_; }

    // Installs the toolbar on the window the view is the content of.
    void mountInWindow(QMainWindow* window);
    KENSToolbarComponent* toolbarComponent() const { return toolbar_.get(); }
    // The pane shown now.
    QWidget* currentPane() const { return pane_; }
    QSize targetSize() const { return targetSize_; }
    // The window's resize from one pane's height to the next; the first fit is immediate.
    QVariantAnimation* resizeAnimation() const { return resizeAnimation_; }

    bool categoryHasSections(const std::string& identifier) const;
    // None for a category that is missing or has no sections (the caller owns the pane).
    QWidget* settingsPaneForCategory(const std::string& identifier) const;
    QWidget* preferencesStackForCategory(const KEPreferenceCategory& category) const;
    QWidget* experimentsSettingsPane() const;

    // The rebuild: the selected item's pane, then the window fits it.
    void setNeedsComponentUpdate();

  private:
    void buildToolbar();
    void fitWindowToPane();

    KESharedPatchLibrary& library_;
    KEPreferenceCategories preferences_;
    std::unique_ptr<KENSToolbarComponent> toolbar_;
    QPointer<QMainWindow> window_;
    QWidget* pane_ = nullptr;
    QSize targetSize_;
    QPointer<QVariantAnimation> resizeAnimation_;
};

class KEPreferencesWindowController final {
  public:
    static std::unique_ptr<KEPreferencesWindowController> newWithEditablePreferences(
        KEPreferenceCategories editablePreferences, KESharedPatchLibrary& library);

    KEPreferencesWindowController(KEPreferenceCategories editablePreferences, KESharedPatchLibrary& library);
    ~KEPreferencesWindowController();

    // The window, built on first use.
    QMainWindow* window();
    bool isWindowLoaded() const { return window_ != nullptr; }
    void showWindow();
    KEPreferencesWindowHostView* hostView() const { return hostView_; }

  private:
    void loadWindow();

    KEPreferenceCategories editablePreferences_;
    KESharedPatchLibrary& library_;
    QPointer<QMainWindow> window_;
    KEPreferencesWindowHostView* hostView_ = nullptr;
};
