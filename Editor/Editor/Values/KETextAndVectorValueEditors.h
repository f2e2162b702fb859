// Installs the text field editor (also for one component of a vector port) and the vector editor as the
// constructors of their editor classes.

#pragma once

void KEInstallTextAndVectorValueEditors();
