// KEFontValueComponent: the editor of font ports (String ports of the font subtype), a label with the
// font's name. A click asks for editing; once the host rebuilds the editor as editing, its controller
// opens a menu of the fonts installed on the machine, one item per family with a submenu of its faces:
// the system font first, then the installed families among seven favoured ones, then every other family
// under "Other". Choosing a face sends its name (its PostScript name; "System-Bold" for a face of the
// system font) as the port's new value; the menu's closing, with or without a choice, asks for the end of
// editing, after any choice was sent.
//
// The menu opens once per editing session, however often the editor is rebuilt while it is editing (a live
// value, the value it just sent); it is built afresh each time, from the fonts installed then.
//
// Main thread only.

#pragma once

#include "Values/KEPortValueDynamicComponent.h"

#include "Quiltwork/gesture_recognizer.h"

#include <QMenu>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The font menu as data: families with their faces (a face name that becomes the value, and a title).
struct KEFontMenuFace {
    std::string faceName;
    std::string title;
    bool operator==(const KEFontMenuFace&) const = default;
};
struct KEFontMenuFamily {
    std::string title;
    std::vector<KEFontMenuFace> faces;
    bool operator==(const KEFontMenuFamily&) const = default;
};
struct KEFontMenuModel {
    KEFontMenuFamily system;
    std::vector<KEFontMenuFamily> favoured;
    std::vector<KEFontMenuFamily> others;
};

// The seven favoured family names.
const std::vector<std::string_view>& KEFavouredFontFamilies();

// The menu for the installed `families` (in the font list's order) whose faces `membersOf` gives.
KEFontMenuModel KEFontMenuModelWithFamilies(
    const std::vector<std::string>& families,
    const std::function<std::vector<KEFontMenuFace>(const std::string& family)>& membersOf);
// The menu for the fonts installed now.
KEFontMenuModel KEInstalledFontMenuModel();

class KEFontValueComponent final : public KEPortValueDynamicComponent {
  public:
    static bool canDisplayPort(const KEPortModel& port);
    static std::shared_ptr<KEPortValueDynamicComponent>
    newWithArguments(const KEPortValueEditorArguments& arguments);

    std::shared_ptr<kelvo::quiltwork::QWComponentController> newController() const override;

    KEFontValueComponent(kelvo::quiltwork::QWComponentViewConfiguration view,
                         kelvo::quiltwork::QWComponentRef component);
};

class KEFontValueComponentController final : public KEPortValueDynamicComponentController {
  public:
    ~KEFontValueComponentController() override;

    // A click on the label: asks for editing.
    void activate(const kelvo::quiltwork::QWComponent& sender,
                  kelvo::quiltwork::QWGestureRecognizer& gesture);
    // While editing, and once per editing session: builds the menu and pops it up over the label.
    void didUpdateComponent() override;

    // A new menu for `model`, with the face of `current` checked; its items call selectOption and its
    // closing menuDidClose. The caller owns it.
    QMenu* createMenu(const KEFontMenuModel& model, const std::string& current);
    // A face was chosen: its name becomes the value.
    void selectOption(const std::string& faceName);
    // The menu closed: asks for the end of editing.
    void menuDidClose();

    // The menu of this editing session, while it lives.
    QMenu* menu() const { return menu_; }

  private:
    QPointer<QMenu> menu_;
    bool menuShownWhileEditing_ = false;
    // Cleared when the controller goes: what the menu queues checks it before calling back.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
