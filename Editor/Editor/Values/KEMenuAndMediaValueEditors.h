// Installs the editors built on a menu (enum, layer reference) and the media well as the constructors of
// their editor classes.

#pragma once

void KEInstallMenuAndMediaValueEditors();
