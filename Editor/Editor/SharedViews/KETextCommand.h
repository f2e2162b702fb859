// Editing commands that a text field asks its owner about before performing them itself, taken from key
// events: Return, Escape, Tab and the arrow keys with their modifiers (Alt stands for Option, Control for
// Command: Alt-Up is moveBackward, Control-Up moveToBeginningOfDocument, Shift adds the selection forms).

#pragma once

#include <optional>
#include <string>

class QKeyEvent;

enum class KETextCommand {
    insertNewline,
    cancelOperation,
    insertTab,
    insertBacktab,
    moveUp,
    moveDown,
    moveLeft,
    moveRight,
    moveUpAndModifySelection,
    moveDownAndModifySelection,
    moveParagraphBackwardAndModifySelection,
    moveParagraphForwardAndModifySelection,
    moveBackward,
    moveForward,
    moveToBeginningOfDocument,
    moveToEndOfDocument,
    moveToBeginningOfDocumentAndModifySelection,
    moveToEndOfDocumentAndModifySelection,
    moveLeftAndModifySelection,
    moveRightAndModifySelection,
    moveWordLeftAndModifySelection,
    moveWordRightAndModifySelection,
    moveWordLeft,
    moveWordRight,
    moveToLeftEndOfLine,
    moveToRightEndOfLine,
    moveToLeftEndOfLineAndModifySelection,
    moveToRightEndOfLineAndModifySelection,
};

// The command a key press asks for, or none for keys that only type.
std::optional<KETextCommand> KETextCommandFromKeyEvent(const QKeyEvent& event);

// The messages a text field sends its delegate: every change of its text, and each editing command
// (answering true when the delegate performed it, so the field does not).
class KETextFieldDelegate {
  public:
    virtual ~KETextFieldDelegate() = default;
    virtual void controlTextDidChange(const std::string& text) const = 0;
    virtual bool controlDoCommand(KETextCommand command) const = 0;
};
