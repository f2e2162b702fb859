#include "KETextCommand.h"

#include <QKeyEvent>

std::optional<KETextCommand> KETextCommandFromKeyEvent(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return KETextCommand::insertNewline;
    case Qt::Key_Escape: return KETextCommand::cancelOperation;
    case Qt::Key_Tab: return KETextCommand::insertTab;
    case Qt::Key_Backtab: return KETextCommand::insertBacktab;
    case Qt::Key_Up: return KETextCommand::moveUp;
    case Qt::Key_Down: return KETextCommand::moveDown;
    case Qt::Key_Left: return KETextCommand::moveLeft;
    case Qt::Key_Right: return KETextCommand::moveRight;
    default: return std::nullopt;
    }
}
