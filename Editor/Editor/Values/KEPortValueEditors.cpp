#include "Values/KEPortValueEditors.h"

#include "Values/KETextAndVectorValueEditors.h"

void KEInstallPortValueEditors() {
    KEInstallTextAndVectorValueEditors();
}
