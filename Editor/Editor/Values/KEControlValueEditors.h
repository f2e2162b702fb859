// The editors of port values shown by one small control: the check box and pulse button of Bool ports,
// the colour well, the anchor grid and the font menu.
//
// Main thread only.

#pragma once

// Installs their constructors in the editor classes (KESetPortValueEditorConstructor).
void KEInstallControlValueEditors();
