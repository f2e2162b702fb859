#include "EditorSurface/KEUserInterfaceValidation.h"

#include <QAction>

void KEUserInterfaceItem::setTitle(const QString& title) {
    action_.setText(title);
}

void KEUserInterfaceItem::setChecked(bool checked) {
    action_.setCheckable(true);
    action_.setChecked(checked);
}
