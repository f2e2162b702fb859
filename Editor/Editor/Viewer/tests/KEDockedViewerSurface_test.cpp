// The viewer surface's devices as edits of the document: a device picked in the picker's menu marks the
// composition changed and is one undo step, whose undo and redo move the device back and forth.

#include "Viewer/KEDockedViewerSurface.h"

#include "Document/KEDocument.h"
#include "Document/KEUndoManager.h"
#include "ModelController/KEModelController.h"
#include "Viewer/KEDeviceLibrary.h"

#include "Dispatch/main_queue.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>

namespace {

std::string modelDeviceKey(const KEDocument& document) {
    const KEDeviceDescriptionRef device = document.modelController()->device();
    return device ? device->key() : std::string();
}

TEST(KEDockedViewerSurface, APickedDeviceIsOneUndoableEditOfTheDocument) {
    KEDeviceLibrary& library = KEDeviceLibrary::sharedLibrary();
    const KEDeviceInfoRef phone = library.deviceWithKey("iPhone6");
    const KEDeviceInfoRef window = library.deviceWithKey("MacWindow");
    ASSERT_TRUE(phone && window);

    QTemporaryDir folder;
    KEDocument::Options options;
    options.temporaryFolder = folder.path().toStdString();
    options.initialDevice = phone;
    KEResult<std::shared_ptr<KEDocument>> made = KEDocument::create(options);
    ASSERT_TRUE(made);
    const std::shared_ptr<KEDocument> document = made.value();
    {
        KEEditorSurfaceContext context;
        context.document = document;
        KEDockedViewerSurface surface(context);
        ASSERT_EQ(surface.baseDevice(), phone);
        EXPECT_FALSE(document->hasUnsavedChanges());

        // As the menu's "Desktop Window" item does.
        surface.devicePicker().pickSimulatedDevice(window, std::nullopt);
        kelvo::dispatch::mainQueue().drain();
        EXPECT_EQ(surface.baseDevice(), window);
        EXPECT_EQ(modelDeviceKey(*document), "MacWindow");
        EXPECT_TRUE(document->hasUnsavedChanges());
        ASSERT_TRUE(document->undoManager()->canUndo());

        document->undoManager()->undo();
        EXPECT_EQ(surface.baseDevice(), phone);
        EXPECT_EQ(surface.devicePicker().device(), phone);
        EXPECT_EQ(modelDeviceKey(*document), "iPhone6");
        EXPECT_FALSE(document->hasUnsavedChanges());
        EXPECT_FALSE(document->undoManager()->canUndo());

        document->undoManager()->redo();
        EXPECT_EQ(surface.baseDevice(), window);
        EXPECT_EQ(modelDeviceKey(*document), "MacWindow");
        EXPECT_TRUE(document->hasUnsavedChanges());

        // Picking the device already shown is no edit.
        document->undoManager()->undo();
        surface.devicePicker().pickSimulatedDevice(phone, std::nullopt);
        kelvo::dispatch::mainQueue().drain();
        EXPECT_FALSE(document->undoManager()->canUndo());
    }
    // The surface's steps go with it.
    EXPECT_FALSE(document->undoManager()->canRedo());
    document->close();
}

} // namespace
