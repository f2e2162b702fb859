// The layers panel in a real editor on a real document: selecting, renaming, showing and hiding a layer and
// editing a value from the inspector, each sent up the responder chain from the mounted components and
// carried to the document and its engine by the editor.

#include "LayerHierarchy/KELayerHierarchyController.h"

#include "LayerHierarchy/Components/KELayerPortComponent.h"
#include "LayerHierarchy/Components/KELayerPortInspectorComponent.h"
#include "LayerHierarchy/Components/KELayerRowComponent.h"
#include "LayerHierarchy/Components/Preview/KELayerPreviewHostComponent.h"
#include "LayerHierarchy/KELayoutQuery.h"
#include "LayerHierarchy/KELayerHitTesting.h"
#include "LayerHierarchy/Components/KELayerDraggingStackComponent.h"

#include "Editor/tests/KEEditorTestSupport.h"
#include "Model/KEEditorFocus.h"
#include "Model/KEPortBindingsState.h"
#include "Operations/KEInsertionModel.h"
#include "PatchLibrary/KEPatchLibrary.h"
#include "SharedViews/KEEditableLabelButton.h"
#include "SharedViews/KEEditableTextComponent.h"
#include "SharedViews/KEFonts.h"
#include "SharedViews/KEGestureRecognizers.h"
#include "Values/KEPortValueHostComponent.h"
#include "Viewer/KEDeviceInfo.h"

#include "Quiltwork/responder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

using namespace kelvo::quiltwork;

namespace {

class LayerPanelTest : public keeditortest::EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        KEInstallLayerHierarchySurface();
    }

    void openPanel(const std::string& example) {
        open(example);
        editor_->show();
        panel_ = dynamic_cast<KELayerHierarchyController*>(editor_->layerSurface());
        ASSERT_NE(panel_, nullptr);
        ASSERT_GT(panel_->visibleRowModels().size(), 2u);
        layout();
    }

    // Lets the editor hand its state over and the panel build and mount.
    void layout() {
        kedocumenttest::runUntil([] { return false; }, std::chrono::milliseconds(30));
        panel_->hostView()->forceComponentUpdateIfNeeded();
    }

    template <class Component> std::shared_ptr<const Component> find(const std::function<bool(const Component&)>& test) {
        std::shared_ptr<const Component> found;
        KELayoutQuery(panel_->hostView()->currentLayout(), KELayoutQueryDirection::Forward,
                      [&](const QWComponentLayout& child, QWRect) {
                          auto component = std::dynamic_pointer_cast<const Component>(child.component());
                          if (component && test(*component)) {
                              found = component;
                              return KELayoutQueryAnswer::Stop;
                          }
                          return found ? KELayoutQueryAnswer::Stop : KELayoutQueryAnswer::Enter;
                      });
        return found;
    }

    std::shared_ptr<const KELayerRowComponent> row(std::uint64_t layer) {
        return find<KELayerRowComponent>([&](const KELayerRowComponent& r) { return r.identifier() == layer; });
    }

    std::uint64_t layerAt(std::size_t index) const { return panel_->visibleRowModels().at(index)->identifier(); }

    KELayerHierarchyController* panel_ = nullptr;
};

TEST_F(LayerPanelTest, ShowsOneRowPerVisibleLayerUnderTheRoot) {
    openPanel("layer_geometry");
    const KELayerRowList& rows = panel_->visibleRowModels();
    EXPECT_EQ(rows.front()->identifier(), 0u);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_TRUE(row(rows[i]->identifier())) << "no row for layer " << rows[i]->identifier();
    }
}

// Each row's title is laid out at its name's own width, beside free room: every name reads whole.
TEST_F(LayerPanelTest, EveryLayerNameReadsWholeInItsRow) {
    openPanel("layer_geometry");
    std::set<std::string> names;
    for (const KELayerRowModelRef& rowModel : panel_->visibleRowModels()) {
        if (const KEPatchModelRef patch =
                editor_->root()->findPatchRecursivelyWithIdentifier(rowModel->identifier())) {
            names.insert(patch->name());
        }
    }
    std::set<std::string> shown;
    for (KEEditableLabelButton* label : panel_->hostView()->findChildren<KEEditableLabelButton*>()) {
        const std::string name = label->text().toStdString();
        if (names.count(name) != 0 && label->isVisible()) {
            EXPECT_EQ(label->visibleText().toStdString(), name);
            shown.insert(name);
        }
    }
    EXPECT_EQ(shown, names);
}

TEST_F(LayerPanelTest, AClickOnARowSelectsItsLayerAndTheRowShowsIt) {
    openPanel("layer_geometry");
    const std::uint64_t layer = layerAt(2);
    const auto shown = row(layer);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->selected());
    const auto handled = QWComponentActionSend<&KELayerHierarchyComponentResponder::layerRowShouldSelect>(
        shown.get(), static_cast<const QWComponent*>(shown.get()), layer);
    EXPECT_EQ(handled, std::optional<bool>(true));
    EXPECT_EQ(editor_->focus()->selectedPatches(), KEIdentifierList{layer});
    EXPECT_EQ(editor_->focus()->responder(), KEEditorResponder::LayerHierarchy);
    layout();
    EXPECT_TRUE(row(layer)->selected());
    // The fixed inspector follows the selection.
    EXPECT_EQ(panel_->selectedLayerId(), layer);
    ASSERT_TRUE(panel_->hostView()->selectedLayerPatch());
    EXPECT_EQ(panel_->hostView()->selectedLayerPatch()->identifier(), layer);
}

TEST_F(LayerPanelTest, RenamingFollowsEveryKeystrokeAndEscapeRestoresTheTitle) {
    openPanel("layer_geometry");
    const std::uint64_t layer = layerAt(1);
    const std::string original = editor_->root()->findPatchWithIdentifier(layer)->name();
    auto title = row(layer);
    ASSERT_TRUE(title);
    const auto began = QWComponentActionSend<&KELayerHierarchyComponentResponder::layerTitleBeganEditing>(
        title.get(), static_cast<const QWComponent*>(title.get()), layer);
    EXPECT_EQ(began, std::optional<bool>(true));
    EXPECT_TRUE(editor_->focus()->editingPatchTitle(layer));
    layout();
    title = row(layer);
    EXPECT_TRUE(title->editingTitle());

    const_cast<KELayerRowComponent&>(*title).titleChangedText(*title, "Renamed");
    settle();
    EXPECT_EQ(editor_->root()->findPatchWithIdentifier(layer)->name(), "Renamed");
    EXPECT_EQ(engineRoot()->findPatchWithIdentifier(layer)->name(), "Renamed");

    EXPECT_TRUE(const_cast<KELayerRowComponent&>(*title).titleCommand(*title, KETextCommand::cancelOperation));
    settle();
    EXPECT_EQ(editor_->root()->findPatchWithIdentifier(layer)->name(), original);
    EXPECT_EQ(engineRoot()->findPatchWithIdentifier(layer)->name(), original);
    EXPECT_EQ(editor_->focus()->selectedPatches(), KEIdentifierList{layer});
    EXPECT_FALSE(editor_->focus()->editingPatchTitle(layer));
}

TEST_F(LayerPanelTest, ReturnKeepsTheTypedTitle) {
    openPanel("layer_geometry");
    const std::uint64_t layer = layerAt(1);
    auto title = row(layer);
    QWComponentActionSend<&KELayerHierarchyComponentResponder::layerTitleBeganEditing>(
        title.get(), static_cast<const QWComponent*>(title.get()), layer);
    const_cast<KELayerRowComponent&>(*title).titleChangedText(*title, "Kept");
    EXPECT_TRUE(const_cast<KELayerRowComponent&>(*title).titleCommand(*title, KETextCommand::insertNewline));
    EXPECT_FALSE(const_cast<KELayerRowComponent&>(*title).titleCommand(*title, KETextCommand::moveUp));
    settle();
    EXPECT_EQ(engineRoot()->findPatchWithIdentifier(layer)->name(), "Kept");
}

TEST_F(LayerPanelTest, TheEyeHidesAndShowsTheLayer) {
    openPanel("layer_geometry");
    std::uint64_t layer = 0;
    KEPortModelRef enable;
    for (std::size_t i = 1; i < panel_->visibleRowModels().size() && !enable; ++i) {
        layer = layerAt(i);
        enable = panel_->visibleRowModels()[i]->patch()->findInputPortWithTag(1);
    }
    ASSERT_TRUE(enable);
    // The row shows the live Enable value once the engine reports it for the port the row observes.
    ASSERT_TRUE(kedocumenttest::runUntil([&] {
        layout();
        return row(layer) && row(layer)->enabled();
    }));
    const auto shown = row(layer);
    EXPECT_FALSE(shown->showsEye());
    QWComponentActionSend<&KELayerHierarchyComponentResponder::layerRowSetEnabled>(
        shown.get(), static_cast<const QWComponent*>(shown.get()), layer, false);
    settle();
    EXPECT_TRUE(KEValue::isEqual(editor_->valueForPort(enable->identifier()), KEValue::valueWithBool(false)));
    ASSERT_TRUE(kedocumenttest::runUntil([&] {
        layout();
        return !row(layer)->enabled();
    }));
    // A hidden layer shows its eye without the pointer over it.
    EXPECT_TRUE(row(layer)->showsEye());
    QWComponentActionSend<&KELayerHierarchyComponentResponder::layerRowSetEnabled>(
        shown.get(), static_cast<const QWComponent*>(shown.get()), layer, true);
    settle();
    EXPECT_TRUE(KEValue::isEqual(editor_->valueForPort(enable->identifier()), KEValue::valueWithBool(true)));
}

TEST_F(LayerPanelTest, AValueEditedInTheInspectorReachesTheDocument) {
    openPanel("layer_geometry");
    const std::uint64_t layer = layerAt(1);
    editor_->focusLayer(layer);
    layout();
    // A number input of the inspected layer, shown by a single-stack row in the fixed inspector.
    const auto portRow = find<KELayerPortComponent>([&](const KELayerPortComponent& r) {
        return !r.isVectorRow() && r.layerPatch()->identifier() == layer && r.layerPort()->typeInfo() &&
               r.layerPort()->defaultValue() && r.layerPort()->defaultValue()->type() == KEValueType::Float;
    });
    ASSERT_TRUE(portRow);
    const auto host = find<KEPortValueHostComponent>([&](const KEPortValueHostComponent& h) {
        return h.port() && h.port()->identifier() == portRow->representedPort()->identifier();
    });
    ASSERT_TRUE(host);
    ASSERT_NE(host->hostController(), nullptr);
    // The host builds its live editor in its own layout pass.
    ASSERT_TRUE(kedocumenttest::runUntil([&] { return host->hostController()->valueComponent() != nullptr; }));
    const std::uint64_t port = portRow->representedPort()->identifier();
    // As the editor reports it: from its host up, through the port row, which turns it into the layer-port
    // action the panel answers.
    ASSERT_TRUE(host->isMounted());
    const KEPortValueDynamicComponentRef editorComponent = host->hostController()->valueComponent();
    const bool sent = QWComponentActionSend<&KEPortValueComponentResponder::valueComponentChanged>(
        host.get(), static_cast<const QWComponent*>(editorComponent.get()), KEValue::valueWithFloat(42.5),
        layer, port);
    EXPECT_TRUE(sent);
    settle();
    EXPECT_TRUE(KEValue::isEqual(editor_->valueForPort(port), KEValue::valueWithFloat(42.5)));
}

TEST_F(LayerPanelTest, DeviceConstantsTypedIntoAPositionFollowThePreviewedDevice) {
    openPanel("layer_geometry");
    std::uint64_t layer = 0;
    for (const KEPatchModelRef& patch : editor_->root()->subpatches()) {
        if (patch->name() == "Top left") {
            layer = patch->identifier();
        }
    }
    ASSERT_NE(layer, 0u);
    const KEPatchModelRef layerPatch = editor_->root()->findPatchWithIdentifier(layer);
    ASSERT_TRUE(layerPatch);
    // A layer's position is its input of tag 2.
    KEPortModelRef position;
    for (const KEPortModelRef& input : layerPatch->inputs()) {
        if (input->tag() == 2 && input->typeInfo() &&
            (input->typeInfo()->type() == KEValueType::Vec2 || input->typeInfo()->type() == KEValueType::Vec3)) {
            position = input;
        }
    }
    ASSERT_TRUE(position);
    editor_->focusLayer(layer);
    layout();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor_->window()));

    // The X field of the position: the leftmost of the value fields the inspector shows for it.
    const auto xField = [&]() -> QWidget* {
        QWidget* leftmost = nullptr;
        find<KEPortValueHostComponent>([&](const KEPortValueHostComponent& host) {
            QWidget* view = host.port() && host.port()->identifier() == position->identifier()
                                ? host.viewContext().view
                                : nullptr;
            if (view != nullptr && view->isVisible() &&
                (leftmost == nullptr || view->mapTo(editor_->window(), QPoint()).x() <
                                            leftmost->mapTo(editor_->window(), QPoint()).x())) {
                leftmost = view;
            }
            return false;
        });
        return leftmost;
    };
    // Clicks the X field and types into it as the user does, through the window, and ends with Return.
    const auto typeIntoX = [&](const QString& text) {
        QWidget* field = nullptr;
        EXPECT_TRUE(kedocumenttest::runUntil([&] {
            layout();
            field = xField();
            return field != nullptr;
        }));
        if (field == nullptr) {
            return;
        }
        QWindow* window = editor_->window()->windowHandle();
        const QPoint point = field->mapTo(editor_->window(), QPoint(4, field->height() / 2));
        QTest::mousePress(window, Qt::LeftButton, {}, point);
        QTest::mouseRelease(window, Qt::LeftButton, {}, point);
        layout();
        for (const QChar key : text) {
            QTest::keyClick(window, key.toLatin1());
            layout();
        }
        QTest::keyClick(window, Qt::Key_Return);
        settle();
    };
    const auto x = [&] {
        return editor_->valueForPort(position->identifier(), 0);
    };

    // The document's default device is 375 points wide and 667 high, at scale 2.
    typeIntoX("w/2");
    EXPECT_TRUE(kedocumenttest::runUntil([&] { return x() == 187.5; })) << x();
    typeIntoX("h-s");
    EXPECT_TRUE(kedocumenttest::runUntil([&] { return x() == 665; })) << x();

    // Another device previewed: the same text reads with its screen.
    document_->modelController()->setDevice(KEDeviceInfo::genericDeviceWithName("Wide", 3, {414, 896}));
    settle();
    typeIntoX("width/2");
    EXPECT_TRUE(kedocumenttest::runUntil([&] { return x() == 207; })) << x();

    // The saved document holds the typed result.
    const std::filesystem::path file = folder_.path() / "typed.kelvo";
    ASSERT_TRUE(kedocumenttest::saveAndWait(*document_, file, "com.orvanta.kelvo.composition",
                                            KESaveOperation::SaveTo));
    auto reread = kedocumenttest::makeDocument(folder_.path());
    ASSERT_TRUE(kedocumenttest::openAndWait(*reread, file));
    const KEPortValuesRef saved = reread->modelController()->portValues();
    ASSERT_TRUE(saved);
    const auto found = saved->find(position->identifier());
    ASSERT_NE(found, saved->end());
    ASSERT_TRUE(found->second);
    EXPECT_EQ(found->second->floatVec2Value().x, 207);
    reread->close();
}

// A wire dragged from the graph over the fixed inspector: the target is the inspected layer's input under
// the pointer, and over a vector input, the one component under the pointer.
TEST_F(LayerPanelTest, AWireOverTheInspectorTargetsTheInputAndTheVectorComponentUnderThePointer) {
    openPanel("layer_geometry");
    const std::uint64_t layer = layerAt(1);
    editor_->focusLayer(layer);
    layout();
    const KEPortModelRef position = editor_->root()->findPatchWithIdentifier(layer)->findInputPortWithTag(2);
    ASSERT_TRUE(position);
    // The inspector's row of the Position input, as the panel shows it (host view coordinates).
    std::optional<QWRect> found;
    bool inInspector = false;
    KELayoutQueryInScroll(panel_->hostView()->currentLayout(), [&](const QWComponentLayout& child, QWRect frame) {
        const QWComponent* shown = child.component().get();
        if (dynamic_cast<const KELayerPortInspectorComponent*>(shown) != nullptr) {
            inInspector = true;
        }
        if (const auto* row = dynamic_cast<const KELayerPortComponent*>(shown)) {
            if (inInspector && row->identifier() == position->identifier()) {
                found = frame;
                return KELayoutQueryAnswer::Stop;
            }
            return KELayoutQueryAnswer::Skip;
        }
        return found ? KELayoutQueryAnswer::Stop : KELayoutQueryAnswer::Enter;
    });
    ASSERT_TRUE(found.has_value());
    QWidget* host = panel_->hostView();
    std::set<std::uint64_t> components;
    for (double x = found->origin.x + 1; x < found->origin.x + found->size.width; x += 2) {
        const QPointF at = host->mapTo(host->window(), QPointF(x, found->origin.y + found->size.height / 2));
        const KEConnectionDraggingTargetRef target = panel_->draggingTargetAtPoint(at);
        ASSERT_TRUE(target) << "x " << x;
        EXPECT_EQ(target->responder(), KEEditorResponder::LayerHierarchy);
        EXPECT_EQ(target->patch(), layer) << "x " << x;
        if (target->component() != KENotFound) {
            EXPECT_EQ(target->port(), position->identifier()) << "x " << x;
            components.insert(target->component());
        }
    }
    // x and y each under the pointer somewhere along the row (a position shows no z).
    EXPECT_EQ(components, (std::set<std::uint64_t>{0, 1}));
}

// The same through the mouse and the keys as the window system delivers them to the editor window: one click
// on the inspector's number begins editing it, the typed text and Return change the port in one step.
TEST_F(LayerPanelTest, OneClickOnAnInspectorValueBeginsEditingAndTypingWithReturnIsOneStep) {
    openPanel("layer_geometry");
    const std::uint64_t layer = layerAt(1);
    editor_->focusLayer(layer);
    layout();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor_->window()));
    const auto portRow = find<KELayerPortComponent>([&](const KELayerPortComponent& r) {
        return !r.isVectorRow() && r.layerPatch()->identifier() == layer && r.layerPort()->typeInfo() &&
               r.layerPort()->defaultValue() && r.layerPort()->defaultValue()->type() == KEValueType::Float;
    });
    ASSERT_TRUE(portRow);
    const std::uint64_t port = portRow->representedPort()->identifier();
    const auto host = find<KEPortValueHostComponent>(
        [&](const KEPortValueHostComponent& h) { return h.port() && h.port()->identifier() == port; });
    ASSERT_TRUE(host);
    ASSERT_TRUE(kedocumenttest::runUntil([&] { return host->hostController()->valueComponent() != nullptr; }));
    QWidget* field = host->viewContext().view;
    ASSERT_TRUE(field);
    document_->undoManager()->removeAllActions();
    const KEValueRef before = editor_->valueForPort(port);

    QWindow* window = editor_->window()->windowHandle();
    const QPoint point = field->mapTo(editor_->window(), QPoint(4, field->height() / 2));
    QTest::mousePress(window, Qt::LeftButton, {}, point);
    QTest::mouseRelease(window, Qt::LeftButton, {}, point);
    layout();
    ASSERT_TRUE(editor_->focus());
    EXPECT_EQ(editor_->focus()->target(), KEEditorFocusTarget::PortValue);
    EXPECT_EQ(editor_->focus()->selectedPort(), port);
    for (const char character : std::string("42")) {
        QTest::keyClick(window, character);
        layout();
    }
    QTest::keyClick(window, Qt::Key_Return);
    layout();
    EXPECT_TRUE(kedocumenttest::runUntil(
        [&] { return KEValue::isEqual(editor_->valueForPort(port), KEValue::valueWithFloat(42)); }));
    EXPECT_NE(editor_->focus()->target(), KEEditorFocusTarget::PortValue);
    ASSERT_TRUE(document_->undoManager()->canUndo());
    editor_->undo();
    EXPECT_TRUE(kedocumenttest::runUntil([&] { return KEValue::isEqual(editor_->valueForPort(port), before); }));
    EXPECT_FALSE(document_->undoManager()->canUndo());
}

TEST_F(LayerPanelTest, TheInspectedLayerContributesAllItsInputsToTheVisiblePorts) {
    openPanel("layer_geometry");
    const std::uint64_t layer = layerAt(1);
    editor_->focusLayer(layer);
    layout();
    const KEIdentifierSet ports = panel_->visiblePorts();
    for (const KEPortModelRef& input : editor_->root()->findPatchWithIdentifier(layer)->inputs()) {
        EXPECT_TRUE(ports.contains(input->identifier())) << input->identifier();
    }
    // Collapsed, the panel contributes nothing.
    panel_->hide();
    panel_->invalidateVisiblePorts();
    EXPECT_TRUE(panel_->visiblePorts().empty());
}

TEST_F(LayerPanelTest, GroupExpansionIsStoredWithoutUndoAndShowsTheChildren) {
    openPanel("layer_geometry");
    const KELayerRowList& rows = panel_->visibleRowModels();
    std::uint64_t group = 0;
    for (const KELayerRowModelRef& r : rows) {
        if (r->patch() && r->patch()->canContainChildLayers()) {
            group = r->identifier();
        }
    }
    ASSERT_NE(group, 0u);
    const std::size_t before = rows.size();
    const auto shown = row(group);
    QWComponentActionSend<&KELayerHierarchyComponentResponder::layerRowToggleGroupExpansion>(
        shown.get(), static_cast<const QWComponent*>(shown.get()), group);
    settle();
    layout();
    EXPECT_GT(panel_->visibleRowModels().size(), before);
    QWComponentActionSend<&KELayerHierarchyComponentResponder::layerRowToggleGroupExpansion>(
        shown.get(), static_cast<const QWComponent*>(shown.get()), group);
    settle();
    layout();
    EXPECT_EQ(panel_->visibleRowModels().size(), before);
}

TEST_F(LayerPanelTest, ThePointerOverARowHoversItsLayerAndShowsItsButtons) {
    openPanel("layer_geometry");
    const std::uint64_t layer = layerAt(2);
    auto* view = dynamic_cast<KELayerRowView*>(row(layer)->viewContext().view);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->wantsLightweightMouseEnteredExitedEvents());
    QEvent enter(QEvent::Enter);
    view->mouseEntered(&enter);
    EXPECT_EQ(editor_->hoveredLayer(), layer);
    layout();
    EXPECT_TRUE(row(layer)->showsTouchButton());
    QEvent leave(QEvent::Leave);
    dynamic_cast<KELayerRowView*>(row(layer)->viewContext().view)->mouseExited(&leave);
    EXPECT_EQ(editor_->hoveredLayer(), 0u);
    layout();
    EXPECT_FALSE(row(layer)->showsTouchButton());
}

TEST_F(LayerPanelTest, TheFixedInspectorsTitleRenamesTheInspectedLayer) {
    openPanel("layer_geometry");
    const std::uint64_t layer = layerAt(3);
    const std::string original = editor_->root()->findPatchWithIdentifier(layer)->name();
    editor_->focusLayer(layer);
    layout();
    KELayerHierarchyComponentHostView& host = *panel_->hostView();
    ASSERT_TRUE(host.selectedLayerPatch());
    const auto header = find<KEEditableTextComponent>([](const KEEditableTextComponent& text) {
        return text.identifier() == std::optional<std::string>("title") && text.attrs().font == KEFonts::oveLayerTitleExpandedFont();
    });
    ASSERT_TRUE(header);
    // The recognizer reports its ended state to its action, as a double click on the title does.
    KEDoubleClickGestureRecognizer doubleClick(
        [&](QWGestureRecognizer& gesture) { host.doubleClickedLayerTitle(*header, gesture); });
    doubleClick.setState(QWGestureRecognizerState::Ended);
    EXPECT_TRUE(host.isEditingSelectedLayerTitle());
    host.titleChangedText(*header, "Inspected");
    settle();
    EXPECT_EQ(engineRoot()->findPatchWithIdentifier(layer)->name(), "Inspected");
    EXPECT_FALSE(host.titleCommand(*header, KETextCommand::moveDown));
    EXPECT_TRUE(host.titleCommand(*header, KETextCommand::cancelOperation));
    settle();
    EXPECT_FALSE(host.isEditingSelectedLayerTitle());
    EXPECT_EQ(engineRoot()->findPatchWithIdentifier(layer)->name(), original);
}

TEST_F(LayerPanelTest, ACategoryToggleIsStoredWithTheCurrentPatchWithoutUndo) {
    openPanel("layer_geometry");
    const std::uint64_t layer = layerAt(1);
    const auto shown = row(layer);
    QWComponentActionSend<&KELayerHierarchyComponentResponder::layerRowTogglePortCategory>(
        shown.get(), static_cast<const QWComponent*>(shown.get()), layer, std::string("Shadow"));
    settle();
    const auto stored = [&] {
        const KEPatchEditorDataRef& data = editor_->currentPatch()->editorData();
        return data && data->expandedLayerPortCategories() ? *data->expandedLayerPortCategories()
                                                           : KEPatchEditorData::PortCategoriesByLayer{};
    };
    EXPECT_EQ(stored()[layer], std::set<std::string>{"Shadow"});
    QWComponentActionSend<&KELayerHierarchyComponentResponder::layerRowTogglePortCategory>(
        shown.get(), static_cast<const QWComponent*>(shown.get()), layer, std::string("Shadow"));
    settle();
    EXPECT_TRUE(stored()[layer].empty());
}

TEST_F(LayerPanelTest, ThePreviewsTakeTheSurfacesSystemLookup) {
    // The editor hands the panel the patch library's record of the installed systems.
    openPanel("layer_geometry");
    ASSERT_TRUE(panel_->systemLookup());
    const auto preview = find<KELayerPreviewHostComponent>([](const KELayerPreviewHostComponent&) { return true; });
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->systemLookup(), panel_->systemLookup());
}

// ======== Drops

// An image file and image data dropped on the panel, as the desktop delivers drops: each becomes a new image
// layer of the document, carried by the editor into the engine.
TEST_F(LayerPanelTest, FilesAndClipboardDataDroppedOnThePanelBecomeLayers) {
    openPanel("layer_geometry");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("dropped.png"));
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path, "PNG"));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    const auto fileDrop = [&] {
        auto data = std::make_unique<QMimeData>();
        data->setUrls({QUrl::fromLocalFile(path)});
        return data;
    };
    const auto dataDrop = [&] {
        auto data = std::make_unique<QMimeData>();
        data->setData(QStringLiteral("image/png"), png);
        return data;
    };
    for (const auto& [what, make] : {std::pair<const char*, std::function<std::unique_ptr<QMimeData>()>>{"a file", fileDrop},
                                     std::pair<const char*, std::function<std::unique_ptr<QMimeData>()>>{"image data", dataDrop}}) {
        SCOPED_TRACE(what);
        const KEPatchModelRef before = editor_->root();
        const std::unique_ptr<QMimeData> data = make();
        QWidget* view = panel_->layerHierarchyView();
        const QPointF at(40, 40);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::LinkAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction | Qt::LinkAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &drop);
        const auto added = [&]() -> KEPatchModelRef {
            for (const KEPatchModelRef& patch : editor_->root()->subpatches()) {
                if (!before->findPatchWithIdentifier(patch->identifier())) {
                    return patch;
                }
            }
            return nullptr;
        };
        ASSERT_TRUE(kedocumenttest::runUntil([&] { return added() != nullptr; }));
        settle();
        EXPECT_TRUE(added()->isLayer());
        EXPECT_EQ(added()->prototype(), "builtin.layer.image");
        // In the engine too: a saved copy holds it.
        EXPECT_TRUE(engineRoot()->findPatchWithIdentifier(added()->identifier()));
    }
}

// ======== Drag reordering

class LayerDragTest : public LayerPanelTest {
  protected:
    // The window point at the middle of a layer's row, `dx` right of its left edge.
    QPointF rowPoint(std::uint64_t layer, double dx = 60, double fraction = 0.5) {
        QWidget* view = layerRowViewForLayer(layer, panel_->hostView()->currentLayout());
        EXPECT_NE(view, nullptr) << layer;
        if (view == nullptr) {
            return {};
        }
        return view->mapTo(view->window(), QPointF(dx, view->height() * fraction));
    }

    std::vector<std::uint64_t> order() const {
        std::vector<std::uint64_t> layers;
        for (const KELayerRowModelRef& row : KELayerHierarchyController::visibleRowModelsFromPatch(*editor_->currentPatch(), {})) {
            layers.push_back(row->identifier());
        }
        return layers;
    }

    std::size_t undoDepth() {
        std::size_t depth = 0;
        // Counting what undo steps back through is enough to see one insertion.
        while (document_->undoManager()->canUndo() && depth < 100) {
            document_->undoManager()->undo();
            settle();
            ++depth;
        }
        return depth;
    }
};

TEST_F(LayerDragTest, APressOnEmptySpaceDragsNothing) {
    openPanel("layer_geometry");
    QWidget* list = panel_->hostView()->layerListEnclosingView();
    ASSERT_NE(list, nullptr);
    const QPointF below = list->mapTo(list->window(), QPointF(40, list->height() - 2));
    EXPECT_EQ(panel_->layerHierarchyLayerToDrag(below), 0u);
    const std::uint64_t first = layerAt(1);
    EXPECT_EQ(panel_->layerHierarchyLayerToDrag(rowPoint(first)), first);
}

TEST_F(LayerDragTest, DraggingTheBottomLayerToTheTopMakesOneInsertion) {
    openPanel("layer_geometry");
    const std::vector<std::uint64_t> before = order();
    ASSERT_GE(before.size(), 3u);
    const std::uint64_t bottom = before.back();
    const std::uint64_t top = before[1];
    ASSERT_FALSE(document_->undoManager()->canUndo());

    panel_->beginLayerDrag(bottom, rowPoint(bottom), false);
    ASSERT_TRUE(panel_->isDragReordering());
    ASSERT_NE(panel_->draggingStack(), nullptr);
    ASSERT_EQ(panel_->draggingRowModels().size(), 1u);
    EXPECT_EQ(panel_->draggingRowModels().front()->identifier(), bottom);
    // The list closed up around the grabbed layer.
    panel_->hostView()->forceComponentUpdateIfNeeded();
    EXPECT_EQ(layerRowViewForLayer(bottom, panel_->hostView()->currentLayout()), nullptr);

    panel_->moveLayerDrag(rowPoint(top, 60, 0.2));
    EXPECT_EQ(panel_->hostView()->proposedDrop().index, 0);
    panel_->hostView()->forceComponentUpdateIfNeeded();
    panel_->endLayerDrag();
    settle();
    EXPECT_FALSE(panel_->isDragReordering());
    EXPECT_EQ(panel_->draggingStack(), nullptr);

    std::vector<std::uint64_t> expected = before;
    expected.pop_back();
    expected.insert(expected.begin() + 1, bottom);
    EXPECT_EQ(order(), expected);
    // The moved layer is the selection.
    ASSERT_TRUE(editor_->focus());
    EXPECT_EQ(editor_->focus()->selectedPatches(), KEIdentifierList{bottom});
    EXPECT_EQ(undoDepth(), 1u);
    EXPECT_EQ(order(), before);
}

TEST_F(LayerDragTest, AReleaseInPlaceChangesNothing) {
    openPanel("layer_geometry");
    const std::vector<std::uint64_t> before = order();
    const std::uint64_t layer = before[2];
    const QPointF at = rowPoint(layer);
    panel_->beginLayerDrag(layer, at, false);
    panel_->moveLayerDrag(at);
    panel_->endLayerDrag();
    settle();
    EXPECT_EQ(order(), before);
    EXPECT_FALSE(document_->undoManager()->canUndo());
    EXPECT_EQ(panel_->hostView()->rowModels(), panel_->visibleRowModels());
}

TEST_F(LayerDragTest, EscapeAndFocusLossCancelWithoutApplying) {
    openPanel("layer_geometry");
    const std::vector<std::uint64_t> before = order();
    for (const QEvent::Type cancel : {QEvent::KeyPress, QEvent::ApplicationDeactivate}) {
        const std::uint64_t bottom = before.back();
        panel_->beginLayerDrag(bottom, rowPoint(bottom), false);
        ASSERT_TRUE(panel_->isDragReordering());
        panel_->moveLayerDrag(rowPoint(before[1], 60, 0.2));
        if (cancel == QEvent::KeyPress) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(editor_.get(), &escape);
        } else {
            QEvent deactivate(QEvent::ApplicationDeactivate);
            QCoreApplication::sendEvent(qApp, &deactivate);
        }
        EXPECT_FALSE(panel_->isDragReordering());
        EXPECT_EQ(panel_->draggingStack(), nullptr);
        EXPECT_EQ(panel_->hostView()->proposedDrop(), KELayerDropInfo::none());
        // A release after the cancel does nothing.
        panel_->endLayerDrag();
        settle();
        EXPECT_EQ(order(), before);
        EXPECT_FALSE(document_->undoManager()->canUndo());
        layout();
    }
}

TEST_F(LayerDragTest, AReleaseWithoutAProposedDropChangesNothing) {
    openPanel("layer_geometry");
    const std::vector<std::uint64_t> before = order();
    const std::uint64_t bottom = before.back();
    panel_->beginLayerDrag(bottom, rowPoint(bottom), false);
    // Far outside the list.
    panel_->moveLayerDrag(QPointF(-500, -500));
    EXPECT_EQ(panel_->hostView()->proposedDrop().index, KERowNotFound);
    panel_->endLayerDrag();
    settle();
    EXPECT_EQ(order(), before);
    EXPECT_FALSE(document_->undoManager()->canUndo());
}

TEST_F(LayerDragTest, TheProposedIndentFollowsThePointerInIndentSteps) {
    openPanel("layer_geometry");
    const std::vector<std::uint64_t> before = order();
    const std::uint64_t bottom = before.back();
    const QPointF grab = rowPoint(bottom);
    panel_->beginLayerDrag(bottom, grab, false);
    // Keeping the horizontal position proposes the grabbed row's own level less one: the root.
    panel_->moveLayerDrag(rowPoint(before[1], 60, 0.2));
    EXPECT_EQ(panel_->hostView()->proposedDrop().indent, 1);
    EXPECT_EQ(panel_->hostView()->proposedDrop().parent, 0u);

    // Just below the (closed) group "Card" the group can take the layers as well as the root: the pointer
    // chooses by how far right it is, one indent step at a time.
    const KELayerRowList rows = panel_->hostView()->rowModels();
    const auto group = std::find_if(rows.begin(), rows.end(), [](const KELayerRowModelRef& row) {
        return row->patch() && row->patch()->canContainChildLayers();
    });
    ASSERT_NE(group, rows.end());
    ASSERT_NE(group + 1, rows.end()) << "a row must follow the group";
    const std::uint64_t below = (*(group + 1))->identifier();
    panel_->hostView()->forceComponentUpdateIfNeeded();
    const double step = KELayerRowComponent::spacingPerIndentLevel();
    const double x = 60; // where the grab was in its row
    struct Case {
        double dx;
        std::int64_t indent;
        std::uint64_t parent;
    };
    for (const Case& c : {Case{0, 1, 0}, Case{step, 2, (*group)->identifier()}, Case{3 * step, 2, (*group)->identifier()},
                          Case{0.4 * step, 1, 0}, Case{0.6 * step, 2, (*group)->identifier()}, Case{-2 * step, 1, 0}}) {
        panel_->moveLayerDrag(rowPoint(below, x + c.dx, 0.2));
        panel_->hostView()->forceComponentUpdateIfNeeded();
        panel_->moveLayerDrag(rowPoint(below, x + c.dx, 0.2));
        const KELayerDropInfo drop = panel_->hostView()->proposedDrop();
        EXPECT_EQ(drop.index, group - rows.begin()) << "dx " << c.dx;
        EXPECT_EQ(drop.indent, c.indent) << "dx " << c.dx;
        EXPECT_EQ(drop.parent, c.parent) << "dx " << c.dx;
    }
    panel_->cancelLayerDrag();
}


// A copying drag: the list keeps every row, and at the release copies under fresh identifiers, with the
// grabbed layer's values, land at the drop as one insertion and become the selection. The engine prepares
// the copy while the drag goes on; a release before it is ready applies once it is.
TEST_F(LayerDragTest, ACopyingDragInsertsCopiesAtTheDropInOneInsertion) {
    openPanel("layer_geometry");
    for (const bool releaseBeforeTheCopyIsReady : {false, true}) {
        SCOPED_TRACE(releaseBeforeTheCopyIsReady ? "released at once" : "released once the copy is ready");
        const std::vector<std::uint64_t> before = order();
        const std::uint64_t bottom = before.back();
        const KEPatchModelRef original = editor_->currentPatch()->findPatchWithIdentifier(bottom);
        ASSERT_TRUE(original);

        panel_->beginLayerDrag(bottom, rowPoint(bottom), true);
        ASSERT_TRUE(panel_->isDragReordering());
        EXPECT_TRUE(panel_->isPreparingDragCopy());
        // Nothing vanishes from the list.
        EXPECT_EQ(panel_->hostView()->rowModels().size(), panel_->visibleRowModels().size());
        if (!releaseBeforeTheCopyIsReady) {
            ASSERT_TRUE(kedocumenttest::runUntil([&] { return !panel_->isPreparingDragCopy(); }));
        }
        panel_->moveLayerDrag(rowPoint(before[1], 60, 0.2));
        panel_->endLayerDrag();
        EXPECT_FALSE(panel_->isDragReordering());
        ASSERT_TRUE(kedocumenttest::runUntil([&] { return order().size() == before.size() + 1; }));
        settle();

        const std::vector<std::uint64_t> after = order();
        const std::uint64_t copy = after[1];
        EXPECT_EQ(std::vector<std::uint64_t>(after.begin() + 2, after.end()),
                  std::vector<std::uint64_t>(before.begin() + 1, before.end()));
        EXPECT_EQ(std::count(before.begin(), before.end(), copy), 0);
        const KEPatchModelRef copied = editor_->currentPatch()->findPatchWithIdentifier(copy);
        ASSERT_TRUE(copied);
        EXPECT_EQ(copied->name(), original->name());
        EXPECT_EQ(copied->prototype(), original->prototype());
        // The copy's inputs carry the original's values.
        ASSERT_EQ(copied->inputs().size(), original->inputs().size());
        for (std::size_t index = 0; index < original->inputs().size(); ++index) {
            const KEValueRef was = editor_->valueForPort(original->inputs()[index]->identifier());
            const KEValueRef is = editor_->valueForPort(copied->inputs()[index]->identifier());
            EXPECT_EQ(was == nullptr, is == nullptr) << original->inputs()[index]->name();
            EXPECT_TRUE(KEValue::isEqual(was, is)) << original->inputs()[index]->name();
        }
        ASSERT_TRUE(editor_->focus());
        EXPECT_EQ(editor_->focus()->selectedPatches(), KEIdentifierList{copy});
        EXPECT_EQ(undoDepth(), 1u);
        EXPECT_EQ(order(), before);
        layout();
    }
}

// The copy of a layer whose input is bound brings a binding of its own, driving the copy's input.
TEST_F(LayerDragTest, ACopyingDragCopiesTheLayersBindingWithIt) {
    openPanel("layer_geometry");
    const std::vector<std::uint64_t> rows = order();
    const std::uint64_t layer = rows[rows.size() - 3];
    const KEPatchModelRef patch = editor_->currentPatch()->findPatchWithIdentifier(layer);
    ASSERT_TRUE(patch);
    const KEPortModelRef position = patch->findInputPortWithTag(2);
    ASSERT_TRUE(position);
    const KEInsertionModelRef bound = editor_->currentPatchInsertionModel()->l_addLayerBindingForLayerPort(
        position, patch, {200, 200}, editor_->valueForPort(position->identifier()), editor_->patchLibrary(), nullptr, 1.0);
    ASSERT_TRUE(bound);
    editor_->insertInsertionModel(bound);
    settle();
    ASSERT_TRUE(editor_->bindingsState()->bindingForLayerPort(position->identifier(), layer));
    layout();
    const std::vector<std::uint64_t> before = order();
    const std::size_t subpatches = editor_->currentPatch()->subpatches().size();

    panel_->beginLayerDrag(layer, rowPoint(layer), true);
    panel_->moveLayerDrag(rowPoint(before[1], 60, 0.2));
    panel_->endLayerDrag();
    ASSERT_TRUE(kedocumenttest::runUntil([&] { return order().size() == before.size() + 1; }));
    settle();
    const std::uint64_t copy = order()[1];
    ASSERT_NE(copy, layer);
    const KEPatchModelRef copied = editor_->currentPatch()->findPatchWithIdentifier(copy);
    ASSERT_TRUE(copied);
    // The layer and its binding patch, both copied.
    EXPECT_EQ(editor_->currentPatch()->subpatches().size(), subpatches + 2);
    // Driven by a binding of its own: the copy's input is fed by a patch the original's is not fed by.
    ASSERT_TRUE(editor_->bindingsState()->bindingForLayerPort(copied->findInputPortWithTag(2)->identifier(), copy));
    const std::optional<KEConnectionModel> copyFeed =
        editor_->currentPatch()->findConnectionToInputPort(copied->findInputPortWithTag(2)->identifier());
    const std::optional<KEConnectionModel> originalFeed = editor_->currentPatch()->findConnectionToInputPort(position->identifier());
    ASSERT_TRUE(copyFeed);
    ASSERT_TRUE(originalFeed);
    EXPECT_NE(copyFeed->fromPatch(), originalFeed->fromPatch());
}

TEST_F(LayerDragTest, ACancelledCopyingDragInsertsNothingWhenTheCopyArrives) {
    openPanel("layer_geometry");
    const std::vector<std::uint64_t> before = order();
    const std::uint64_t bottom = before.back();
    panel_->beginLayerDrag(bottom, rowPoint(bottom), true);
    panel_->moveLayerDrag(rowPoint(before[1], 60, 0.2));
    panel_->cancelLayerDrag();
    EXPECT_FALSE(panel_->isPreparingDragCopy());
    // Time for the engine's answer to come and be ignored.
    kedocumenttest::runUntil([] { return false; }, std::chrono::milliseconds(500));
    settle();
    EXPECT_EQ(order(), before);
    EXPECT_FALSE(document_->undoManager()->canUndo());
}

// A hundred layers, the list scrolled by 1,000 points: only the rows near what shows are laid out, and the
// release still drops the grabbed layer above the row under the pointer.
TEST_F(LayerDragTest, InAListScrolledFarTheReleaseDropsWhereThePointerIs) {
    open("");
    const KEPatchModelRef layer = editor_->root()->subpatches().front();
    ASSERT_TRUE(layer->isLayer());
    for (int i = 0; i < 99; ++i) {
        const auto copy = KEPatchAndValuesModel::modelWithPatch(layer, {})->copyByChangingAllIdentifiersRecursively();
        editor_->insertInsertionModel(editor_->currentPatchInsertionModel()->insertPatchFromLibrary(copy));
    }
    settle();
    editor_->show();
    panel_ = dynamic_cast<KELayerHierarchyController*>(editor_->layerSurface());
    ASSERT_NE(panel_, nullptr);
    layout();
    const std::vector<std::uint64_t> before = order();
    ASSERT_EQ(before.size(), 101u); // the root row and a hundred layers
    QScrollArea* area = panel_->hostView()->layerListEnclosingView();
    ASSERT_NE(area, nullptr);
    area->verticalScrollBar()->setValue(1000);
    ASSERT_EQ(area->verticalScrollBar()->value(), 1000);
    layout();

    // The rows that show in the scrolled list, top to bottom.
    std::vector<std::uint64_t> shown;
    for (std::size_t i = 1; i < before.size(); ++i) {
        if (QWidget* view = layerRowViewForLayer(before[i], panel_->hostView()->currentLayout())) {
            const QPoint top = view->mapTo(area->viewport(), QPoint(0, 0));
            if (view->isVisibleTo(area) && top.y() >= 0 && top.y() + view->height() <= area->viewport()->height()) {
                shown.push_back(before[i]);
            }
        }
    }
    ASSERT_GE(shown.size(), 6u);
    const auto position = [&](std::uint64_t id) { return std::find(before.begin(), before.end(), id) - before.begin(); };
    ASSERT_GT(position(shown.front()), 20) << "the list did not scroll";
    // The lowest row that shows goes above the second one that shows.
    const std::uint64_t grabbed = shown.back();
    const std::uint64_t target = shown[1];
    const QPointF grab = rowPoint(grabbed);
    const QPointF release = rowPoint(target, 60, 0.2);
    panel_->beginLayerDrag(grabbed, grab, false);
    ASSERT_TRUE(panel_->isDragReordering());
    panel_->hostView()->forceComponentUpdateIfNeeded();
    panel_->moveLayerDrag(release);
    panel_->hostView()->forceComponentUpdateIfNeeded();
    panel_->moveLayerDrag(release);
    EXPECT_EQ(panel_->hostView()->proposedDrop().index, position(target) - 1);
    panel_->endLayerDrag();
    settle();

    std::vector<std::uint64_t> expected = before;
    expected.erase(expected.begin() + position(grabbed));
    expected.insert(std::find(expected.begin(), expected.end(), target), grabbed);
    EXPECT_EQ(order(), expected);
}

TEST_F(LayerDragTest, AMouseDragOnTheListReordersWithOneInsertion) {
    openPanel("layer_geometry");
    const std::vector<std::uint64_t> before = order();
    const std::uint64_t bottom = before.back();
    QWidget* rowView = layerRowViewForLayer(bottom, panel_->hostView()->currentLayout());
    QWidget* topView = layerRowViewForLayer(before[1], panel_->hostView()->currentLayout());
    ASSERT_NE(rowView, nullptr);
    ASSERT_NE(topView, nullptr);
    QWidget* window = rowView->window();
    const QPoint press = rowView->mapTo(window, QPoint(60, rowView->height() / 2));
    const QPoint target = topView->mapTo(window, QPoint(60, topView->height() / 5));
    QWidget* under = window->childAt(press);
    ASSERT_NE(under, nullptr);
    // The events as the application hands them to the recognizers of the press.
    QPointF last = press;
    double time = 1;
    const auto send = [&](QWGestureEvent::Type type, QPointF at) {
        QWGestureEvent event;
        event.type = type;
        event.locationInWindow = at;
        event.timestamp = time += 0.02;
        event.delta = at - last;
        event.window = window;
        last = at;
        QWDispatchGestureEvent(under, event);
    };
    send(QWGestureEvent::Type::LeftMouseDown, press);
    for (int step = 1; step <= 10; ++step) {
        send(QWGestureEvent::Type::LeftMouseDragged, QPointF(press + (target - press) * step / 10));
        if (step == 1) {
            ASSERT_TRUE(panel_->isDragReordering());
            ASSERT_NE(panel_->draggingStack(), nullptr);
        }
    }
    send(QWGestureEvent::Type::LeftMouseUp, target);
    settle();
    EXPECT_FALSE(panel_->isDragReordering());
    std::vector<std::uint64_t> expected = before;
    expected.pop_back();
    expected.insert(expected.begin() + 1, bottom);
    EXPECT_EQ(order(), expected);
    EXPECT_EQ(undoDepth(), 1u);
}

} // namespace



