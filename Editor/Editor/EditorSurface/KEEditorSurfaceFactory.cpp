#include "EditorSurface/KEEditorSurfaceFactory.h"

#include <utility>

namespace {
KEEditorSurfaceFactory& installedSurfaceFactory() {
    static KEEditorSurfaceFactory factory;
    return factory;
}
} // namespace

void KEEditorSurfaceFactory::install(KEEditorSurfaceFactory factory) {
    installedSurfaceFactory() = std::move(factory);
}

const KEEditorSurfaceFactory& KEEditorSurfaceFactory::installed() {
    return installedSurfaceFactory();
}
