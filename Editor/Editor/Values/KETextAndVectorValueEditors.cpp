#include "Values/KETextAndVectorValueEditors.h"

#include "Values/KEPortValueEditorClass.h"
#include "Values/KETextFieldValueComponent.h"
#include "Values/KEVecValueComponent.h"

void KEInstallTextAndVectorValueEditors() {
    KESetPortValueEditorConstructor(KEPortValueEditorKind::Vec, &KEVecValueComponent::newWithPort);
    KESetPortValueEditorConstructor(KEPortValueEditorKind::TextField,
                                    &KETextFieldValueComponent::newWithPort);
    KESetPortValueSubportEditorConstructor(&KETextFieldValueComponent::newWithSubport);
}
