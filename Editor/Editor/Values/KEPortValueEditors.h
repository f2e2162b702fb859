// Installs every port value editor as the constructor of its editor class: what a surface calls once
// before it shows port values.

#pragma once

void KEInstallPortValueEditors();
