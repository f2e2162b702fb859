#include "LayerHierarchy/Components/Preview/KELayerPreviewComponent.h"

#include "LayerHierarchy/Components/Preview/KELayerPreviewColorValueComponent.h"
#include "LayerHierarchy/Components/Preview/KELayerPreviewIconValueComponent.h"

#include "Graph/KEPatchComponent.h"
#include "Graph/KEPatchEditorViewController.h"
#include "Values/KEPortValueEditors.h"

#include "Document/tests/KEDocumentTestSupport.h"

#include "Base/unstructured.h"
#include "Dispatch/qt_main_queue.h"

#include "Quiltwork/component_context.h"
#include "SharedViews/KELayerIcons.h"

#include "tree_paths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace kelvo::quiltwork;

namespace {

// The spring example: the interaction patch "#TEST_down" (21) names the fill layer "Background" (10) with
// its layer port (2101); the fill's colour input is 1003; "Sprung" (11) is a rectangle.
constexpr std::uint64_t kInteraction = 21;
constexpr std::uint64_t kLayerPort = 2101;
constexpr std::uint64_t kFillColor = 1003;

class GraphLayerPreviewTest : public testing::Test {
  protected:
    void SetUp() override {
        kelvo::dispatch::bindMainQueueToQt();
        KEInstallPortValueEditors();
        KEInstallGraphLayerPreviews();
        document_ = kedocumenttest::makeDocument(folder_.path());
        ASSERT_TRUE(document_);
        ASSERT_TRUE(kedocumenttest::openAndWait(*document_,
                                                kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / "spring"));
        root_ = document_->modelController()->root();
        KELayerRowModel::PatchesByIdentifier patches;
        for (const KEPatchModelRef& subpatch : root_->subpatches()) {
            patches.emplace(subpatch->identifier(), subpatch);
        }
        rows_ = std::make_shared<const KELayerRowList>(
            KELayerRowModel::rowModelsFromLayerHierarchy(root_->layerHierarchy(), patches));
        KEEditorSurfaceContext context;
        context.document = document_;
        surface_ = std::make_unique<KEPatchEditorViewController>(context);
        surface_->resize(1200, 800);
        surface_->show();
    }
    void TearDown() override {
        surface_.reset();
        KEPatchComponent::setLayerPreviewFactory({});
        KEGraphLayoutSnapshot::setPreviewPortsReader({});
        if (document_) {
            document_->close();
        }
        kedocumenttest::runUntil([] { return true; });
    }

    // The document's port values (where the layer port's reference lives), with `changes` over them.
    KEGraphPropsRef propsWith(const KEValuesMap& changes) const {
        KEValuesMap values = document_->modelController()->portValues()->toMap();
        for (const auto& [port, value] : changes) {
            values[port] = value;
        }
        KEGraphProps::Fields fields;
        fields.portValues = std::make_shared<const KEPortValues>(std::move(values));
        fields.layerRowModels = rows_;
        return KEGraphProps::make(std::move(fields));
    }
    void show(const KEGraphPropsRef& props) {
        surface_->setProps(props);
        surface_->setRoot(root_);
        surface_->setCurrentPatch(root_);
        settle();
    }
    void settle() {
        for (int i = 0; i < 4; ++i) {
            surface_->forceComponentUpdateIfNeeded();
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }

    // The preview inside the mounted node of the interaction patch, or null.
    std::shared_ptr<const KELayerPreviewComponent> previewOfNode() const {
        std::shared_ptr<const KELayerPreviewComponent> found;
        std::function<void(const QWComponentLayout&, bool)> walk = [&](const QWComponentLayout& layout, bool inNode) {
            const auto* node = dynamic_cast<const KEPatchComponent*>(layout.component().get());
            inNode = inNode || (node && node->identifier() == kInteraction);
            if (auto preview = std::dynamic_pointer_cast<const KELayerPreviewComponent>(layout.component());
                preview && inNode) {
                found = preview;
            }
            for (const QWComponentLayoutChild& child : layout.children()) {
                walk(child.layout, inNode);
            }
        };
        walk(surface_->editorView()->hostView()->currentLayout(), false);
        return found;
    }
    KEIdentifierList visiblePortsOfNode() const {
        for (const KEGraphNodeSnapshot& node : surface_->editorView()->hostView()->snapshot()->nodes()) {
            if (node.frame.patch == kInteraction) {
                return node.visiblePorts;
            }
        }
        ADD_FAILURE() << "no node of the interaction patch";
        return {};
    }
    static bool contains(const KEIdentifierList& ports, std::uint64_t port) {
        return std::find(ports.begin(), ports.end(), port) != ports.end();
    }

    kedocumenttest::TemporaryFolder folder_;
    std::shared_ptr<KEDocument> document_;
    KEPatchModelRef root_;
    std::shared_ptr<const KELayerRowList> rows_;
    std::unique_ptr<KEPatchEditorViewController> surface_;
};

TEST_F(GraphLayerPreviewTest, TheNodeShowsThePreviewOfTheLayerItsPortNames) {
    show(propsWith({}));
    const auto preview = previewOfNode();
    ASSERT_NE(preview, nullptr);
    const KELayerPreviewHostComponent& host = preview->host();
    ASSERT_NE(host.layerModel(), nullptr);
    EXPECT_EQ(host.layerModel()->identifier(), 10u);
    EXPECT_EQ(host.layerModel()->name(), "Background");
    EXPECT_EQ(host.previewContext(), KEPreviewContextPatch);
    EXPECT_FALSE(host.allowsEditing());
    EXPECT_EQ(host.layerPortIdentifier(), kLayerPort);
    EXPECT_EQ(host.manager(), surface_->editorView()->hostView()->portValuesManager());

    // The mounted preview is the fill's colour swatch, and the colour it draws counts as a visible port of
    // the node, so the colour's live values reach it.
    const auto* controller = dynamic_cast<const KELayerPreviewHostComponentController*>(host.controller());
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(controller->hostView(), nullptr);
    EXPECT_NE(dynamic_cast<const KELayerPreviewColorValueComponent*>(
                  controller->hostView()->currentLayout().component().get()),
              nullptr);
    EXPECT_TRUE(contains(visiblePortsOfNode(), kFillColor));
    EXPECT_TRUE(contains(visiblePortsOfNode(), kLayerPort));
    const auto observed = surface_->editorView()->hostView()->portValuesManager()->observedPorts();
    EXPECT_TRUE(observed.contains(kFillColor));
}

TEST_F(GraphLayerPreviewTest, ThePreviewFollowsAChangeOfTheLayerPort) {
    show(propsWith({}));
    ASSERT_NE(previewOfNode(), nullptr);
    // A live value points the layer port at the rectangle "Sprung": the graph rebuilds the node, whose
    // preview becomes the rectangle's icon, and the fill's colour is no longer among its ports.
    KEValuesMap values{{kLayerPort, KEValue::valueWithUnstructured(kelvo::engine::Unstructured(11ULL))}};
    surface_->setProps(propsWith(values));
    settle();
    const auto preview = previewOfNode();
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(preview->host().layerModel(), nullptr);
    EXPECT_EQ(preview->host().layerModel()->identifier(), 11u);
    EXPECT_EQ(preview->host().previewClass(), &KELayerPreviewIconValueComponent::previewClass());
    EXPECT_FALSE(contains(visiblePortsOfNode(), kFillColor));

    // A reference to no layer the rows hold: the preview of no layer, the blank icon.
    values[kLayerPort] = KEValue::valueWithUnstructured(kelvo::engine::Unstructured(999ULL));
    surface_->setProps(propsWith(values));
    settle();
    ASSERT_NE(previewOfNode(), nullptr);
    EXPECT_EQ(previewOfNode()->host().layerModel(), nullptr);
}

TEST_F(GraphLayerPreviewTest, TwoNodesNamingOneLayerEachShowItsPreview) {
    // A second interaction patch on the same fill layer, beside the first: a layer's preview scope must
    // not be shared by the nodes that show it.
    const KEPatchModelRef first = root_->findPatchWithIdentifier(kInteraction);
    ASSERT_NE(first, nullptr);
    KEPortList inputs;
    for (const KEPortModelRef& port : first->inputs()) {
        inputs.push_back(port->modelWithIdentifier(port->identifier() + 7000));
    }
    inputs.front() = inputs.front()->modelWithDefaultValue(
        KEValue::valueWithUnstructured(kelvo::engine::Unstructured(10ULL)));
    const KEPatchModelRef second =
        KEPatchModel::modelWithIdentifier(99, first->builtin(), first->prototype(), first->type(), "Second",
                                          std::move(inputs), {}, {}, nullptr, {}, first->editorData())
            ->modelWithPosition({first->position().x, first->position().y + 30});
    KEPatchList subpatches = root_->subpatches();
    subpatches.push_back(second);
    root_ = root_->modelWithSubpatches(std::move(subpatches));
    show(propsWith({}));

    std::vector<std::shared_ptr<const KELayerPreviewComponent>> previews;
    std::function<void(const QWComponentLayout&)> walk = [&](const QWComponentLayout& layout) {
        if (auto preview = std::dynamic_pointer_cast<const KELayerPreviewComponent>(layout.component())) {
            previews.push_back(preview);
        }
        for (const QWComponentLayoutChild& child : layout.children()) {
            walk(child.layout);
        }
    };
    walk(surface_->editorView()->hostView()->currentLayout());
    ASSERT_EQ(previews.size(), 2u);
    for (const auto& preview : previews) {
        const auto* controller = dynamic_cast<const KELayerPreviewHostComponentController*>(preview->host().controller());
        ASSERT_NE(controller, nullptr);
        ASSERT_NE(controller->hostView(), nullptr);
        EXPECT_NE(dynamic_cast<const KELayerPreviewColorValueComponent*>(
                      controller->hostView()->currentLayout().component().get()),
                  nullptr);
    }
}

TEST(GraphLayerPreviewPorts, ABodyThatIsNotAMountedPreviewHasNone) {
    const QWComponentRef plain = QWComponent::newWithView({}, {});
    EXPECT_TRUE(KELayerPreviewComponent::portsRequiredForPreviewOfBody(*plain).empty());
}

} // namespace

namespace {

// A system that provides one prototype, with a red small icon.
KESystemLookupRef systemWithIcon(const QTemporaryDir& folder, const std::string& prototype) {
    QFile info(folder.filePath("info.json"));
    EXPECT_TRUE(info.open(QIODevice::WriteOnly));
    info.write(R"({"name":"Buttons","system":"com.buttons","icons":{"@1x":"icon.png"}})");
    info.close();
    EXPECT_TRUE(QDir(folder.path()).mkpath("icons"));
    QImage icon(20, 20, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    EXPECT_TRUE(icon.save(folder.filePath("icons/icon.png"), "PNG"));
    return KESystemLookup::lookupWithSystemInfoModelsByPrototype(
        {{prototype, KESystemInfoModel::systemInfoModelForSystemAtURL(folder.path().toStdString())}});
}

TEST(LayerPreviewSystemIcons, TheIconPreviewShowsTheProvidingSystemsIcon) {
    KELayerIcons::clearLayerIconCache();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const KESystemLookupRef systems = systemWithIcon(folder, "com.buttons.button");
    const KEPatchModelRef layer = KEPatchModel::modelWithIdentifier(
        7, 0, "com.buttons.button", KEPatchType::Patch, std::string("Buy"), {}, {}, {}, nullptr, {}, nullptr);
    const QImage generic = KELayerPreviewIconValueComponent::iconForLayer(layer.get(), KEPreviewContextLayer);
    const QImage own = KELayerPreviewIconValueComponent::iconForLayer(layer.get(), KEPreviewContextLayer, systems);
    ASSERT_FALSE(own.isNull());
    EXPECT_NE(own, generic);

    // The host takes the lookup from the component context of the build it stands in.
    std::shared_ptr<const KELayerPreviewHostComponent> host;
    {
        QWComponentContext<const KESystemLookup> context(systems);
        host = KELayerPreviewHostComponent::newWithLayerModel(layer, KEPreviewContextLayer, false, 0, 0, false);
    }
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->systemLookup(), systems);
    KELayerIcons::clearLayerIconCache();
}

} // namespace

