// KEEditorShortcutRouter: where every surface of an editor sends the keys it does not use itself. The
// registered hotkey handlers (the editor, the patch graph and the viewer) are asked in turn until one takes
// the key; a typed key that nobody takes beeps. Handlers are held without being retained: one removes
// itself before it goes. Main thread only.

#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QKeyEvent;

class KEEditorHotkeyHandler {
  public:
    // A key as pressed, before any text is made of it; true when handled.
    virtual bool handleSpecialHotkeyWithEvent(const QKeyEvent& event) = 0;
    // The typed characters (trimmed; lowercased under Caps Lock without Shift); true when handled.
    virtual bool handleHotkey(std::string_view characters, bool isARepeat) = 0;

  protected:
    ~KEEditorHotkeyHandler() = default;
};

class KEEditorShortcutRouter final {
  public:
    using Beep = std::function<void()>;

    // Without `beep`, the application's beep.
    explicit KEEditorShortcutRouter(Beep beep = {});

    // Adding a handler twice, or a null one, changes nothing.
    void addHandlerForHotkeys(KEEditorHotkeyHandler* handler);
    void removeHandlerForHotkeys(KEEditorHotkeyHandler* handler);

    // True when some handler took the key.
    bool handleSpecialHotkeysWithEvent(const QKeyEvent& event);
    // Routes the event's text: nothing for text that is only white space; a beep when nobody takes it.
    // Answers whether a handler took it.
    bool handleHotkey(const QKeyEvent& event);
    bool handleHotkey(std::string_view characters, bool capsLockWithoutShift, bool isARepeat);

  private:
    std::vector<KEEditorHotkeyHandler*> handlers_;
    Beep beep_;
};
