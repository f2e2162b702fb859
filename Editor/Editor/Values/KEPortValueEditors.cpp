#include "Values/KEPortValueEditors.h"

#include "Values/KEControlValueEditors.h"
#include "Values/KEMenuAndMediaValueEditors.h"
#include "Values/KETextAndVectorValueEditors.h"

void KEInstallPortValueEditors() {
    KEInstallTextAndVectorValueEditors();
    KEInstallControlValueEditors();
    KEInstallMenuAndMediaValueEditors();
}
