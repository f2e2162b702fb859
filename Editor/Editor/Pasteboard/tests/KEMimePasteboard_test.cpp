#include "Pasteboard/KEMimePasteboard.h"

#include "Model/KEPatchModel.h"
#include "Model/KEResourceInfo.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace {

KEPatchModelRef copiedPatch() {
    const KEPortModelRef port = KEPortModel::modelWithName(
        "x", 42, 0, KETypeInfo::typeInfoWithType(KEValueType::Float), nullptr, nullptr);
    const KEPatchModelRef child = KEPatchModel::modelWithIdentifier(
        10, 2001, "builtin.number", KEPatchType::Patch, "N", {port}, {}, {}, nullptr, {}, nullptr);
    return KEPatchModel::modelWithIdentifier(1, 0, "", KEPatchType::Patch, "copy", {}, {}, {child}, nullptr,
                                             {}, nullptr);
}

TEST(KEMimePasteboard, TypesTravelAsMimeTypes) {
    QMimeData data;
    KEMimePasteboard pasteboard(data);
    const auto resources =
        std::make_shared<const std::vector<KEResourceInfoRef>>(std::vector<KEResourceInfoRef>{
            KEResourceInfo::newWithOpaque(7, KEResourceType::Image, 3, {1, 1}, 1, 0, "a.png", std::nullopt,
                                          {{KEResourceURLType::File, "/tmp/a.png"}})});
    ASSERT_TRUE(KEPatchPasteInfo::pasteInfoWithPatchModel(copiedPatch(), {{42, KEValue::valueWithFloat(2)}},
                                                          resources)
                    .writeToPasteboard(pasteboard));
    EXPECT_TRUE(data.hasFormat("application/x-com.orvanta.kelvo.patchModel"));
    EXPECT_TRUE(data.hasFormat("application/x-com.orvanta.kelvo.resourceInfo.v1"));
    ASSERT_EQ(data.urls().size(), 1);
    EXPECT_EQ(data.urls()[0], QUrl::fromLocalFile("/tmp/a.png"));

    const KEMimePasteboard readOnly(&data);
    EXPECT_TRUE(readOnly.hasType(kKEPatchModelPasteboardType));
    EXPECT_FALSE(KEMimePasteboard(nullptr).hasType(kKEPatchModelPasteboardType));
    KEMimePasteboard cannotWrite(static_cast<const QMimeData*>(&data));
    EXPECT_FALSE(cannotWrite.setData("x", {1}));
}

TEST(KEMimePasteboard, CopyAndPasteThroughTheClipboard) {
    int argc = 1;
    char program[] = "KEMimePasteboard_test";
    char* argv[] = {program, nullptr};
    QGuiApplication application(argc, argv);
    QClipboard& clipboard = *QGuiApplication::clipboard();

    clipboard.setText("not a patch");
    EXPECT_FALSE(KEClipboardHasPatches(clipboard));
    EXPECT_FALSE(KEPatchPasteInfoFromClipboard(clipboard));

    ASSERT_TRUE(KECopyPatchPasteInfoToClipboard(
        KEPatchPasteInfo::pasteInfoWithPatchModel(copiedPatch(), {{42, KEValue::valueWithFloat(2)}}, nullptr),
        clipboard));
    EXPECT_TRUE(KEClipboardHasPatches(clipboard));
    const std::optional<KEPatchPasteInfo> pasted = KEPatchPasteInfoFromClipboard(clipboard);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->patchAndValues()->patch()->subpatches()[0]->name(), "N");
    EXPECT_EQ(pasted->patchAndValues()->values().at(42)->floatValue(), 2.0);
    EXPECT_FALSE(clipboard.mimeData()->hasText()) << "the copy replaced what the clipboard held";
}

} // namespace
