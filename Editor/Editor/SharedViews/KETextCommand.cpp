#include "KETextCommand.h"

#include <QKeyEvent>

namespace {

// The commands of one arrow key: plain, Shift, Alt, Shift-Alt, Control, Shift-Control.
struct ArrowCommands {
    KETextCommand plain, shift, alt, shiftAlt, control, shiftControl;
};

KETextCommand arrowCommand(const ArrowCommands& commands, Qt::KeyboardModifiers modifiers) {
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    if (modifiers.testFlag(Qt::ControlModifier)) {
        return shift ? commands.shiftControl : commands.control;
    }
    if (modifiers.testFlag(Qt::AltModifier)) {
        return shift ? commands.shiftAlt : commands.alt;
    }
    return shift ? commands.shift : commands.plain;
}

} // namespace

std::optional<KETextCommand> KETextCommandFromKeyEvent(const QKeyEvent& event) {
    using C = KETextCommand;
    static const ArrowCommands up{C::moveUp,
                                  C::moveUpAndModifySelection,
                                  C::moveBackward,
                                  C::moveParagraphBackwardAndModifySelection,
                                  C::moveToBeginningOfDocument,
                                  C::moveToBeginningOfDocumentAndModifySelection};
    static const ArrowCommands down{C::moveDown,
                                    C::moveDownAndModifySelection,
                                    C::moveForward,
                                    C::moveParagraphForwardAndModifySelection,
                                    C::moveToEndOfDocument,
                                    C::moveToEndOfDocumentAndModifySelection};
    static const ArrowCommands left{C::moveLeft,
                                    C::moveLeftAndModifySelection,
                                    C::moveWordLeft,
                                    C::moveWordLeftAndModifySelection,
                                    C::moveToLeftEndOfLine,
                                    C::moveToLeftEndOfLineAndModifySelection};
    static const ArrowCommands right{C::moveRight,
                                     C::moveRightAndModifySelection,
                                     C::moveWordRight,
                                     C::moveWordRightAndModifySelection,
                                     C::moveToRightEndOfLine,
                                     C::moveToRightEndOfLineAndModifySelection};
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return C::insertNewline;
    case Qt::Key_Escape:
        return C::cancelOperation;
    case Qt::Key_Tab:
        return C::insertTab;
    case Qt::Key_Backtab:
        return C::insertBacktab;
    case Qt::Key_Up:
        return arrowCommand(up, event.modifiers());
    case Qt::Key_Down:
        return arrowCommand(down, event.modifiers());
    case Qt::Key_Left:
        return arrowCommand(left, event.modifiers());
    case Qt::Key_Right:
        return arrowCommand(right, event.modifiers());
    default:
        return std::nullopt;
    }
}
