// Where the viewer's resources are: the built-in device bundles ("Devices"), the images they share
// ("SharedDeviceImages") and the viewer's own images. An installed program finds them in
// "../share/lattix-loft" beside its own folder; a program run from the build tree in the source tree.

#pragma once

#include <filesystem>

std::filesystem::path KEViewerResourceFolder();
