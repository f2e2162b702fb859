#include "EditorSurface/KEEditorShortcutRouter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QString>

#include <algorithm>

KEEditorShortcutRouter::KEEditorShortcutRouter(Beep beep) : beep_(std::move(beep)) {
    if (!beep_) {
        beep_ = [] { QApplication::beep(); };
    }
}

void KEEditorShortcutRouter::addHandlerForHotkeys(KEEditorHotkeyHandler* handler) {
    if (handler && std::find(handlers_.begin(), handlers_.end(), handler) == handlers_.end()) {
        handlers_.push_back(handler);
    }
}

void KEEditorShortcutRouter::removeHandlerForHotkeys(KEEditorHotkeyHandler* handler) {
    std::erase(handlers_, handler);
}

bool KEEditorShortcutRouter::handleSpecialHotkeysWithEvent(const QKeyEvent& event) {
    // A handler may remove itself while it answers: ask a copy.
    const std::vector<KEEditorHotkeyHandler*> handlers = handlers_;
    return std::any_of(handlers.begin(), handlers.end(),
                       [&](KEEditorHotkeyHandler* handler) { return handler->handleSpecialHotkeyWithEvent(event); });
}

bool KEEditorShortcutRouter::handleHotkey(const QKeyEvent& event) {
    // Qt tells Caps Lock only through the native modifiers: on X11 the lock mask, bit 1. Where the platform
    // does not report it, the typed text keeps the case the platform gave it.
    const bool capsLock = (event.nativeModifiers() & 0x2U) != 0;
    const bool shift = event.modifiers().testFlag(Qt::ShiftModifier);
    return handleHotkey(event.text().toStdString(), capsLock && !shift, event.isAutoRepeat());
}

bool KEEditorShortcutRouter::handleHotkey(std::string_view characters, bool capsLockWithoutShift,
                                          bool isARepeat) {
    QString text = QString::fromUtf8(characters.data(), static_cast<qsizetype>(characters.size())).trimmed();
    if (text.isEmpty()) {
        return false;
    }
    if (capsLockWithoutShift) {
        text = text.toLower();
    }
    const std::string typed = text.toStdString();
    const std::vector<KEEditorHotkeyHandler*> handlers = handlers_;
    for (KEEditorHotkeyHandler* handler : handlers) {
        if (handler->handleHotkey(typed, isARepeat)) {
            return true;
        }
    }
    beep_();
    return false;
}
