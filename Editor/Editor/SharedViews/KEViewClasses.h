// The view classes that components across the screens mount: a plain KEView, and the frameless scroll view
// that scrolls vertically only. View classes compare by identifier, so every component that mounts one of
// these names the same class; each screen adds its own attributes (background, scroller style).

#pragma once

#include "Quiltwork/view_configuration.h"

const kelvo::quiltwork::QWViewClass& KEPlainViewClass();
const kelvo::quiltwork::QWViewClass& KEVerticalScrollViewClass();
