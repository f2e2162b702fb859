// The system icons as the layer icons see them: a system folder's icons read by the patch library's lookup,
// drawn as Qt images, and chosen by the layer icons and the layer reference menu for the prototypes the
// system provides.

#include "SystemModels/KESystemIconLookupAdapter.h"

#include "Model/KEPatchModel.h"
#include "Values/KELayerIDValueComponent.h"

#include "Base/unstructured.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace {

constexpr const char* kProvided = "com.buttons.button";

class SystemIconLookupAdapterTest : public testing::Test {
  protected:
    void SetUp() override {
        KELayerIcons::clearLayerIconCache();
        ASSERT_TRUE(folder_.isValid());
        QFile info(folder_.filePath("info.json"));
        ASSERT_TRUE(info.open(QIODevice::WriteOnly));
        info.write(R"({"name":"Buttons","system":"com.buttons",
            "icons":{"@1x":"icon.png","-large@1x":"icon-large.png"}})");
        info.close();
        ASSERT_TRUE(QDir(folder_.path()).mkpath("icons"));
        ASSERT_TRUE(solid(20, Qt::red).save(folder_.filePath("icons/icon.png"), "PNG"));
        ASSERT_TRUE(solid(40, Qt::blue).save(folder_.filePath("icons/icon-large.png"), "PNG"));
        const KESystemInfoModelRef system =
            KESystemInfoModel::systemInfoModelForSystemAtURL(folder_.path().toStdString());
        ASSERT_NE(system, nullptr);
        lookup_ = KESystemLookup::lookupWithSystemInfoModelsByPrototype({{kProvided, system}});
    }
    void TearDown() override { KELayerIcons::clearLayerIconCache(); }

    static QImage solid(int side, Qt::GlobalColor color) {
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(color);
        return image;
    }

    QTemporaryDir folder_;
    KESystemLookupRef lookup_;
};

TEST_F(SystemIconLookupAdapterTest, DrawsTheProvidingSystemsIconsAsQtImages) {
    const KESystemIconLookupAdapter adapter(lookup_);
    const QImage small = adapter.systemIconForPrototype(kProvided, 1, false);
    ASSERT_FALSE(small.isNull());
    EXPECT_EQ(small.size(), QSize(20, 20));
    EXPECT_EQ(QColor(small.pixel(10, 10)), QColor(Qt::red));
    const QImage large = adapter.systemIconForPrototype(kProvided, 1, true);
    ASSERT_FALSE(large.isNull());
    EXPECT_EQ(large.size(), QSize(40, 40));
    EXPECT_EQ(QColor(large.pixel(20, 20)), QColor(Qt::blue));

    // No system provides it, no icon at that scale, no lookup at all: no image.
    EXPECT_TRUE(adapter.systemIconForPrototype("builtin.layer.text", 1, false).isNull());
    EXPECT_TRUE(adapter.systemIconForPrototype(kProvided, 2, false).isNull());
    EXPECT_TRUE(KESystemIconLookupAdapter(nullptr).systemIconForPrototype(kProvided, 1, false).isNull());
}

TEST_F(SystemIconLookupAdapterTest, TheLayerReferenceMenuShowsTheSystemsIcon) {
    const KEPatchModelRef layer = KEPatchModel::modelWithIdentifier(
        7, 0, kProvided, KEPatchType::Patch, std::string("Buy"), {}, {}, {}, nullptr, {}, nullptr);
    const std::vector<KELayerRowModelRef> rows{KELayerRowModel::modelWithPatch(layer, false, false, 1, 0)};
    const KEValueRef value = KEValue::valueWithUnstructured(kelvo::engine::Unstructured(7ULL));
    const KESystemIconLookupAdapter adapter(lookup_);

    const auto withSystems = KELayerIDValueComponent::menuForValue(value, rows, &adapter);
    const auto without = KELayerIDValueComponent::menuForValue(value, rows);
    ASSERT_EQ(withSystems.items.size(), 2u);
    ASSERT_EQ(without.items.size(), 2u);
    const QImage systemIcon = KELayerIcons::ke_imageForPrototype(kProvided, std::nullopt, std::nullopt, &adapter,
                                                                 KEPreviewContextMenuItem);
    const QImage generic = KELayerIcons::ke_imageForPrototype(kProvided, std::nullopt, std::nullopt, nullptr,
                                                              KEPreviewContextMenuItem);
    ASSERT_FALSE(systemIcon.isNull());
    EXPECT_NE(systemIcon, generic);
    EXPECT_EQ(withSystems.items[1].image, systemIcon);
    EXPECT_EQ(without.items[1].image, generic);
}

} // namespace
