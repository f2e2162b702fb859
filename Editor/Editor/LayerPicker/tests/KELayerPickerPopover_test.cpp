// The layer picker with a real editor and its patch library: the popover's content as laid out (groups,
// tiles, selection, description, "No Results"), the keyboard, the search, the picks by Return and by a
// click, what each entry asks of the editor, the toggling button and its usage event, and the insertion
// into the document (fresh identifiers, a group sized to the device, one undo step).

#include "LayerPicker/Components/KELayerPickerGridItemComponent.h"
#include "LayerPicker/Components/KELayerPickerSearchComponent.h"
#include "LayerPicker/Components/KESimpleGridComponent.h"
#include "Editor/KELayerPickerInsertion.h"

#include "Editor/KEEditorToolbarController.h"
#include "Editor/tests/KEEditorTestSupport.h"
#include "Editor/tests/KEEditorWindowTestSupport.h"
#include "LayerHierarchy/KELayerHierarchyController.h"
#include "LayerHierarchy/KELayerHitTesting.h"
#include "Model/KEValue.h"
#include "Operations/KEInsertionModel.h"
#include "SharedViews/KEScrollComponent.h"
#include "Viewer/KEDeviceInfo.h"

#include "Paneware/KEScrollView.h"

#include "Quiltwork/gesture_recognizer.h"
#include "Quiltwork/text_label_component.h"

#include "tree_paths.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTest>

using namespace kelvo::quiltwork;

namespace {

// Every component of type C in the layout, in tree order.
template <class C>
void collect(const QWComponentLayout& layout, std::vector<std::shared_ptr<const C>>& found) {
    if (auto component = std::dynamic_pointer_cast<const C>(layout.component())) {
        found.push_back(component);
    }
    for (const QWComponentLayoutChild& child : layout.children()) {
        collect(child.layout, found);
    }
}

// Every layout of a component of type C.
template <class C>
void collectLayouts(const QWComponentLayout& layout, std::vector<QWComponentLayout>& found) {
    if (std::dynamic_pointer_cast<const C>(layout.component())) {
        found.push_back(layout);
    }
    for (const QWComponentLayoutChild& child : layout.children()) {
        collectLayouts<C>(child.layout, found);
    }
}

void click(QWidget* view, bool release = true) {
    QWGestureEvent down;
    down.type = QWGestureEvent::Type::LeftMouseDown;
    down.window = view->window();
    down.locationInWindow = view->mapTo(view->window(), QPointF(10, 10));
    QWDispatchGestureEvent(view, down);
    if (release) {
        QWGestureEvent up = down;
        up.type = QWGestureEvent::Type::LeftMouseUp;
        QWDispatchGestureEvent(view, up);
    }
}

// What the picker asked of its delegate, one line per request.
class Requests : public KELayerPickerControllerDelegate {
  public:
    void layerPickerControllerShouldInsertLayerPatch(KELayerPickerController&,
                                                     const KEPatchAndValuesModelRef& patch) override {
        lines.push_back("insert " + patch->patch()->prototype());
    }
    void layerPickerControllerShouldChooseImageAndInsertLayerPatch(KELayerPickerController& picker,
                                                                   const KEPatchAndValuesModelRef& patch,
                                                                   bool live) override {
        lines.push_back("image " + patch->patch()->prototype() + (live ? " live" : ""));
        popoverOpenWhenAsked = picker.popover() != nullptr;
    }
    void layerPickerControllerShouldChooseVideoAndInsertLayerPatch(KELayerPickerController&,
                                                                   const KEPatchAndValuesModelRef& patch,
                                                                   bool live) override {
        lines.push_back("video " + patch->patch()->prototype() + (live ? " live" : ""));
    }
    void layerPickerControllerShouldRunPluginAndInsertLayer(KELayerPickerController&,
                                                            const std::string& prototype) override {
        lines.push_back("plugin " + prototype);
    }
    std::vector<std::string> lines;
    bool popoverOpenWhenAsked = true;
};

class LayerPickerTest : public keeditortest::EditorFixture {
  protected:
    // Overlay scroll bars: the list's grids then take the content's whole width.
    void SetUp() override {
        EditorFixture::SetUp();
        KESetPreferredScrollerStyle(KEScrollerStyle::overlay);
    }
    void TearDown() override {
        KESetPreferredScrollerStyle(std::nullopt);
        EditorFixture::TearDown();
    }

    // An empty composition on a 375 x 667 device, in a shown editor with a button to open the picker from.
    void openOnDevice() {
        KEDocument::Options options;
        options.temporaryFolder = folder_.path();
        options.initialDevice = KEDeviceInfo::genericDeviceWithName("Phone", 2, {375, 667});
        KEResult<std::shared_ptr<KEDocument>> made = KEDocument::create(options);
        ASSERT_TRUE(made);
        document_ = made.value();
        editor_ = std::make_unique<KEEditorViewController>(document_);
        editor_->resize(1200, 700);
        editor_->usageEvents()->setSink(keeditortest::captureInto(events_));
        editor_->setAwaitingDocumentLoading(false);
        ASSERT_TRUE(kedocumenttest::runUntil([this] { return editor_->isReady(); }));
        button_ = new QPushButton(editor_.get());
        button_->setGeometry(300, 10, 44, 27);
        editor_->show();
        insertion_ = &KELayerPickerInsertion::forEditor(*editor_);
    }

    KELayerPickerController& picker() { return insertion_->picker(); }
    KELayerPickerPopoverController* content() { return picker().content(); }

    void showPicker(KELayerPickerController::Source source = KELayerPickerController::Source::Toolbar) {
        insertion_->show(button_, source);
        relayout();
    }
    void relayout() {
        if (content() != nullptr && content()->hostView() != nullptr) {
            content()->hostView()->forceComponentUpdateIfNeeded();
        }
    }
    const QWComponentLayout& layout() { return *content()->currentLayout(); }

    std::vector<std::shared_ptr<const KELayerPickerGridItemComponent>> tiles() {
        std::vector<std::shared_ptr<const KELayerPickerGridItemComponent>> found;
        collect(layout(), found);
        return found;
    }
    std::shared_ptr<const KELayerPickerGridItemComponent> tile(const std::string& name) {
        for (const KEPatchLibraryLayerSearchResultGroup& group : content()->patchGroups()) {
            for (const KEPatchLibraryInfoRef& info : group.layers()) {
                if (info->name() == name) {
                    for (const auto& shown : tiles()) {
                        if (shown->identifier() == info->identifier()) {
                            return shown;
                        }
                    }
                }
            }
        }
        ADD_FAILURE() << "no tile " << name;
        return nullptr;
    }
    std::string selectedName() {
        const KEPatchLibraryInfoRef info = content()->selectedPatchInfo();
        return info ? info->name() : std::string();
    }
    std::size_t openings() const {
        return static_cast<std::size_t>(std::count_if(events_.begin(), events_.end(), [](const auto& event) {
            return event.name == "layerInsertionPopoverOpened";
        }));
    }
    // The root's layers of that prototype.
    std::vector<KEPatchModelRef> layersOf(const std::string& prototype) const {
        std::vector<KEPatchModelRef> found;
        for (const KEPatchModelRef& patch : editor_->root()->subpatches()) {
            if (patch->prototype() == prototype) {
                found.push_back(patch);
            }
        }
        return found;
    }

    QPushButton* button_ = nullptr;
    KELayerPickerInsertion* insertion_ = nullptr;
};

TEST_F(LayerPickerTest, TheLibrarysLayersShowAsTilesWithTheFirstSelected) {
    openOnDevice();
    showPicker();
    ASSERT_NE(content(), nullptr);
    ASSERT_NE(picker().popover(), nullptr);
    EXPECT_TRUE(picker().popover()->isShown());
    std::vector<std::string> names;
    for (const KEPatchLibraryLayerSearchResultGroup& group : content()->patchGroups()) {
        for (const KEPatchLibraryInfoRef& info : group.layers()) {
            names.push_back(info->name());
        }
    }
    // Every layer entry has a tile, in the library's order, the first one selected.
    const auto shown = tiles();
    ASSERT_EQ(shown.size(), names.size());
    ASSERT_GE(shown.size(), 5u);
    EXPECT_TRUE(shown.front()->selected());
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const auto& t) { return t->selected(); }), 1);
    EXPECT_NE(std::find(names.begin(), names.end(), "Rectangle"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Text Layer"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Group"), names.end());
    // The grids are four 64-point tiles wide, with their insets and gaps; the content is as wide.
    std::vector<QWComponentLayout> grids;
    collectLayouts<KESimpleGridComponent>(layout(), grids);
    ASSERT_FALSE(grids.empty());
    EXPECT_DOUBLE_EQ(grids.front().size().width, 324);
    EXPECT_DOUBLE_EQ(layout().size().width, 324);
    EXPECT_GE(layout().size().height, 350);
    // The first entry has an about text: its description is shown, 173 points high.
    ASSERT_TRUE(content()->selectedPatchInfo());
    EXPECT_FALSE(content()->selectedPatchInfo()->about().empty());
    EXPECT_EQ(layout().children().size(), 5u);
    EXPECT_DOUBLE_EQ(layout().children().back().layout.size().height, 173);
    EXPECT_EQ(openings(), 1u);
    EXPECT_EQ(events_.back().properties, (nlohmann::json{{"optionDown", "false"}, {"source", "Toolbar"}}));
}

TEST_F(LayerPickerTest, ArrowKeysMoveInRowsOfFourAndTheTilesFollow) {
    openOnDevice();
    showPicker();
    const auto shown = tiles();
    ASSERT_GE(shown.size(), 6u);
    const QWComponent& field = *shown.front();
    EXPECT_TRUE(content()->searchFieldCommand(field, KETextCommand::moveDown));
    EXPECT_EQ(content()->selectedPatchIdentifier(), shown[4]->identifier());
    EXPECT_TRUE(content()->searchFieldCommand(field, KETextCommand::moveRight));
    EXPECT_EQ(content()->selectedPatchIdentifier(), shown[5]->identifier());
    EXPECT_TRUE(content()->searchFieldCommand(field, KETextCommand::moveUp));
    EXPECT_EQ(content()->selectedPatchIdentifier(), shown[1]->identifier());
    EXPECT_TRUE(content()->searchFieldCommand(field, KETextCommand::moveLeft));
    EXPECT_TRUE(content()->searchFieldCommand(field, KETextCommand::moveLeft));
    EXPECT_EQ(content()->selectedPatchIdentifier(), shown[0]->identifier());
    relayout();
    EXPECT_TRUE(tiles()[0]->selected());
    EXPECT_FALSE(tiles()[1]->selected());
    // Other commands are the text field's.
    EXPECT_FALSE(content()->searchFieldCommand(field, KETextCommand::moveWordLeft));
    EXPECT_FALSE(content()->searchFieldCommand(field, KETextCommand::insertTab));
}

TEST_F(LayerPickerTest, TheSearchFieldHasTheFocusAndItsKeysDriveThePicker) {
    openOnDevice();
    showPicker();
    // The field is the popover's focus widget (whether the window system made the popup active or not).
    auto* field = picker().popover()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    KEPopover* popover = picker().popover();
    EXPECT_TRUE(kedocumenttest::runUntil([popover, field] { return popover->focusWidget() == field; }));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Insert Layer"));
    // Typing searches; the arrows move the selection, not the caret; Return picks.
    QTest::keyClicks(field, QStringLiteral("rect"));
    relayout();
    EXPECT_EQ(content()->searchText(), "rect");
    EXPECT_EQ(selectedName(), "Rectangle");
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Backspace);
    relayout();
    EXPECT_EQ(content()->searchText(), "");
    EXPECT_EQ(selectedName(), "Color Fill");
    // The field keeps the focus through the rebuilds.
    ASSERT_EQ(popover->focusWidget(), field);
    QTest::keyClick(field, Qt::Key_Right);
    QTest::keyClick(field, Qt::Key_Right);
    relayout();
    EXPECT_EQ(selectedName(), "Group");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(picker().popover(), nullptr);
    settle();
    EXPECT_EQ(layersOf("builtin.layer.layer").size(), 1u);
}

TEST_F(LayerPickerTest, SearchIsTrimmedNarrowsTheTilesAndSelectsTheFirstMatch) {
    openOnDevice();
    showPicker();
    content()->changeSearch("  text \n");
    relayout();
    EXPECT_EQ(content()->searchText(), "text");
    EXPECT_EQ(content()->shownSearchText(), "  text \n");
    ASSERT_FALSE(tiles().empty());
    EXPECT_EQ(selectedName(), "Text Layer");
    EXPECT_TRUE(tiles().front()->selected());
    // Nothing matches: "No Results", and neither Return nor the arrows do anything.
    content()->changeSearch("zzqx");
    relayout();
    EXPECT_TRUE(content()->patchGroups().empty());
    EXPECT_TRUE(tiles().empty());
    EXPECT_EQ(content()->selectedPatchIdentifier(), 0u);
    std::vector<std::shared_ptr<const QWMTextLabelComponent>> labels;
    collect(layout(), labels);
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const auto& label) {
        return label->attrs().text == std::string("No Results");
    }));
    EXPECT_GE(layout().size().height, 350);
    const auto field = KELayerPickerSearchComponent::newWithSearchText("zzqx");
    EXPECT_TRUE(content()->searchFieldCommand(*field, KETextCommand::moveDown));
    EXPECT_TRUE(content()->searchFieldCommand(*field, KETextCommand::insertNewline));
    EXPECT_EQ(content()->selectedPatchIdentifier(), 0u);
    EXPECT_NE(picker().popover(), nullptr);
    EXPECT_TRUE(layersOf("builtin.layer.text").empty());
}

TEST_F(LayerPickerTest, ThePickedGroupIsInsertedSizedToTheDeviceWithFreshIdentifiersInOneUndoStep) {
    openOnDevice();
    const std::size_t before = editor_->root()->subpatches().size();
    showPicker();
    const auto group = tile("Group");
    ASSERT_TRUE(group);
    click(group->viewContext().view);
    // The popover closed before the insertion.
    EXPECT_EQ(picker().popover(), nullptr);
    settle();
    std::vector<KEPatchModelRef> groups = layersOf("builtin.layer.layer");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(editor_->root()->subpatches().size(), before + 1);
    EXPECT_NE(groups[0]->identifier(),
              editor_->patchLibrary().patchForIdentifier(group->identifier())->patch()->identifier());
    KEPortModelRef size;
    for (const KEPortModelRef& input : groups[0]->inputs()) {
        if (input->tag() == 3) {
            size = input;
        }
    }
    ASSERT_TRUE(size);
    EXPECT_TRUE(kedocumenttest::runUntil([&] {
        const KEValueRef value = editor_->valueForPort(size->identifier());
        return value && value->floatVec2Value().x == 375 && value->floatVec2Value().y == 667;
    }));
    // A second pick of the same entry inserts a second layer under other identifiers.
    showPicker();
    EXPECT_EQ(content()->searchText(), "");
    click(tile("Group")->viewContext().view);
    settle();
    groups = layersOf("builtin.layer.layer");
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_NE(groups[0]->identifier(), groups[1]->identifier());
    EXPECT_NE(groups[0]->inputs()[0]->identifier(), groups[1]->inputs()[0]->identifier());
    // Each insertion is one undo step.
    editor_->undo();
    settle();
    EXPECT_EQ(layersOf("builtin.layer.layer").size(), 1u);
    editor_->undo();
    settle();
    EXPECT_TRUE(layersOf("builtin.layer.layer").empty());
    EXPECT_EQ(editor_->root()->subpatches().size(), before);
}

TEST_F(LayerPickerTest, OtherLayersKeepTheirLibrarySize) {
    openOnDevice();
    showPicker();
    click(tile("Rectangle")->viewContext().view);
    settle();
    const std::vector<KEPatchModelRef> rectangles = layersOf("builtin.layer.rectangle");
    ASSERT_EQ(rectangles.size(), 1u);
    int sizes = 0;
    for (const KEPortModelRef& input : rectangles[0]->inputs()) {
        if (input->tag() == 3) {
            ++sizes;
            // No value of its own: the port's default, the library's size.
            const KEValueRef value = editor_->valueForPort(input->identifier());
            const KEValueRef shown = value ? value : input->defaultValue();
            ASSERT_TRUE(shown);
            EXPECT_FALSE(shown->floatVec2Value().x == 375 && shown->floatVec2Value().y == 667);
        }
    }
    EXPECT_EQ(sizes, 1);
}

TEST_F(LayerPickerTest, APressHighlightsAndOnlyTheReleasePicks) {
    openOnDevice();
    showPicker();
    QWidget* view = tile("Text Layer")->viewContext().view;
    click(view, false);
    relayout();
    EXPECT_TRUE(tile("Text Layer")->pressed());
    EXPECT_FALSE(tiles().front()->pressed());
    EXPECT_NE(picker().popover(), nullptr);
    QWGestureEvent up;
    up.type = QWGestureEvent::Type::LeftMouseUp;
    up.window = view->window();
    up.locationInWindow = view->mapTo(view->window(), QPointF(10, 10));
    QWDispatchGestureEvent(view, up);
    EXPECT_EQ(picker().popover(), nullptr);
    settle();
    EXPECT_EQ(layersOf("builtin.layer.text").size(), 1u);
}

TEST_F(LayerPickerTest, EscapeClosesWithoutInserting) {
    openOnDevice();
    const KEPatchModelRef root = editor_->root();
    showPicker();
    EXPECT_TRUE(content()->searchFieldCommand(*tiles().front(), KETextCommand::cancelOperation));
    EXPECT_EQ(picker().popover(), nullptr);
    EXPECT_EQ(picker().content(), nullptr);
    kedocumenttest::runUntil([] { return false; }, std::chrono::milliseconds(30));
    EXPECT_EQ(editor_->root(), root);
}

TEST_F(LayerPickerTest, TheButtonTogglesThePopoverAndEveryOpeningStartsAfresh) {
    openOnDevice();
    showPicker();
    content()->changeSearch("rect");
    showPicker();
    EXPECT_EQ(picker().popover(), nullptr);
    EXPECT_EQ(openings(), 1u);
    showPicker(KELayerPickerController::Source::MenuItem);
    ASSERT_NE(content(), nullptr);
    EXPECT_EQ(content()->searchText(), "");
    EXPECT_EQ(openings(), 2u);
    EXPECT_EQ(events_.back().properties, (nlohmann::json{{"optionDown", "false"}, {"source", "Menu Item"}}));
}

TEST_F(LayerPickerTest, WithAltHeldEveryLayerIsListed) {
    openOnDevice();
    picker().showLayerPicker(button_, KELayerPickerController::Source::Toolbar, true);
    ASSERT_NE(content(), nullptr);
    EXPECT_TRUE(content()->includeAllLayers());
    EXPECT_EQ(events_.back().properties, (nlohmann::json{{"optionDown", "true"}, {"source", "Toolbar"}}));
}

TEST_F(LayerPickerTest, AltPressedWhileOpenListsEveryLayerUntilThePickerCloses) {
    openOnDevice();
    const auto entries = [this] {
        std::size_t count = 0;
        for (const KEPatchLibraryLayerSearchResultGroup& group : content()->patchGroups()) {
            count += group.layers().size();
        }
        return count;
    };
    showPicker();
    ASSERT_NE(content(), nullptr);
    ASSERT_FALSE(content()->includeAllLayers());
    const std::size_t offered = entries();
    // Other keys leave the list as it is.
    QTest::keyClick(picker().popover(), Qt::Key_Shift);
    EXPECT_FALSE(content()->includeAllLayers());
    QTest::keyPress(picker().popover(), Qt::Key_Alt);
    relayout();
    EXPECT_TRUE(content()->includeAllLayers());
    EXPECT_GT(entries(), offered);
    // Released, the list stays wide while the picker is open.
    QTest::keyRelease(picker().popover(), Qt::Key_Alt);
    EXPECT_TRUE(content()->includeAllLayers());
    // The next opening starts with the device's own layers again.
    showPicker();
    EXPECT_EQ(picker().popover(), nullptr);
    showPicker();
    ASSERT_NE(content(), nullptr);
    EXPECT_FALSE(content()->includeAllLayers());
    EXPECT_EQ(entries(), offered);
    // Closed, Alt is no longer watched.
    showPicker();
    ASSERT_EQ(picker().popover(), nullptr);
    QTest::keyPress(editor_.get(), Qt::Key_Alt);
    QTest::keyRelease(editor_.get(), Qt::Key_Alt);
    EXPECT_EQ(picker().popover(), nullptr);
}

TEST_F(LayerPickerTest, NothingOpensWhileTheCurrentPatchCannotTakeLayers) {
    openOnDevice();
    picker().setLayerPickerButton(button_);
    picker().setCanInsertLayers(false);
    EXPECT_FALSE(button_->isEnabled());
    picker().showLayerPicker(button_, KELayerPickerController::Source::MenuItem, false);
    EXPECT_EQ(picker().popover(), nullptr);
    EXPECT_EQ(openings(), 0u);
    picker().setCanInsertLayers(true);
    EXPECT_TRUE(button_->isEnabled());
}

TEST_F(LayerPickerTest, EachEntryAsksTheEditorForItsOwnRequest) {
    openOnDevice();
    Requests requests;
    KELayerPickerController standalone(&editor_->patchLibrary());
    standalone.setDelegate(&requests);
    const std::pair<const char*, const char*> table[] = {
        {"Image Layer", "insert builtin.layer.image"}, {"Live Image", "image builtin.layer.image live"},
        {"Image File", "image builtin.layer.image"},   {"Video Layer", "insert builtin.layer.video"},
        {"Video File", "video builtin.layer.video"},   {"Text Layer", "insert builtin.layer.text"},
    };
    for (const auto& [name, expected] : table) {
        standalone.showLayerPicker(button_, KELayerPickerController::Source::Toolbar, false);
        ASSERT_NE(standalone.content(), nullptr);
        std::uint64_t identifier = 0;
        for (const auto& group : standalone.content()->patchGroups()) {
            for (const auto& info : group.layers()) {
                if (info->name() == name) {
                    identifier = info->identifier();
                }
            }
        }
        ASSERT_NE(identifier, 0u) << name;
        requests.lines.clear();
        standalone.content()->didPickLayer(identifier);
        EXPECT_EQ(requests.lines, std::vector<std::string>{expected}) << name;
        EXPECT_EQ(standalone.popover(), nullptr) << name;
    }
    EXPECT_FALSE(requests.popoverOpenWhenAsked);
}

TEST_F(LayerPickerTest, APickOfAnEntryTheLibraryNoLongerHoldsIsDropped) {
    openOnDevice();
    Requests requests;
    KELayerPickerController standalone(&editor_->patchLibrary());
    standalone.setDelegate(&requests);
    standalone.showLayerPicker(button_, KELayerPickerController::Source::Toolbar, false);
    ASSERT_NE(standalone.content(), nullptr);
    standalone.content()->didPickLayer(0xFFFF'FFFF'FFFFull);
    EXPECT_TRUE(requests.lines.empty());
    EXPECT_EQ(standalone.popover(), nullptr);
}

TEST_F(LayerPickerTest, ChoosingALiveImageAsksForAnImageAndACancelChangesNothing) {
    openOnDevice();
    std::vector<std::uint64_t> asked;
    insertion_->setMediaChooser(
        [&asked](std::uint64_t kind, std::function<void(std::optional<std::string>)> done) {
            asked.push_back(kind);
            done(std::nullopt);
        });
    const KEPatchModelRef root = editor_->root();
    showPicker();
    click(tile("Live Image")->viewContext().view);
    showPicker();
    click(tile("Video File")->viewContext().view);
    EXPECT_EQ(asked, (std::vector<std::uint64_t>{1, 3}));
    kedocumenttest::runUntil([] { return false; }, std::chrono::milliseconds(30));
    EXPECT_EQ(editor_->root(), root);
}

// The whole path: a screen built from the picker, reordered by dragging in the layers panel, one
// layer masked, saved, and the saved document drawn by kelvo-run as the panel shows it.
class LayerPickerScreenTest : public LayerPickerTest {
  protected:
    void SetUp() override {
        LayerPickerTest::SetUp();
        KEInstallLayerHierarchySurface();
    }

    void pick(const std::string& name) {
        showPicker();
        const auto shown = tile(name);
        ASSERT_TRUE(shown);
        click(shown->viewContext().view);
        settle();
    }
    void layoutPanel() {
        kedocumenttest::runUntil([] { return false; }, std::chrono::milliseconds(30));
        panel_->hostView()->forceComponentUpdateIfNeeded();
    }
    QPointF rowPoint(std::uint64_t layer, double fraction) {
        QWidget* view = layerRowViewForLayer(layer, panel_->hostView()->currentLayout());
        EXPECT_NE(view, nullptr) << layer;
        return view != nullptr ? view->mapTo(view->window(), QPointF(60, view->height() * fraction))
                               : QPointF();
    }
    // The panel's rows, top first (the front-most layer first).
    std::vector<std::string> panelOrder() const {
        std::vector<std::string> names;
        for (const KELayerRowModelRef& row : panel_->visibleRowModels()) {
            if (row->identifier() != 0) {
                names.push_back(editor_->root()->findPatchWithIdentifier(row->identifier())->name());
            }
        }
        return names;
    }
    std::uint64_t layerNamed(const std::string& name) const {
        for (const KEPatchModelRef& patch : editor_->root()->subpatches()) {
            if (patch->name() == name) {
                return patch->identifier();
            }
        }
        ADD_FAILURE() << "no layer " << name;
        return 0;
    }

    KELayerHierarchyController* panel_ = nullptr;
};

TEST_F(LayerPickerScreenTest, AScreenBuiltFromThePickerRendersAsThePanelShowsIt) {
    openOnDevice();
    panel_ = dynamic_cast<KELayerHierarchyController*>(editor_->layerSurface());
    ASSERT_NE(panel_, nullptr);
    for (const char* name : {"Rectangle", "Text Layer", "Group"}) {
        pick(name);
    }
    layoutPanel();
    ASSERT_EQ(panelOrder(), (std::vector<std::string>{"Group", "Text Layer", "Rectangle", "Color Fill"}));
    // The fill dragged from the bottom to just above the rectangle.
    const std::uint64_t fill = layerNamed("Color Fill");
    const std::uint64_t rectangle = layerNamed("Rectangle");
    panel_->beginLayerDrag(fill, rowPoint(fill, 0.5), false);
    ASSERT_TRUE(panel_->isDragReordering());
    layoutPanel();
    panel_->moveLayerDrag(rowPoint(rectangle, 0.2));
    panel_->hostView()->forceComponentUpdateIfNeeded();
    panel_->endLayerDrag();
    settle();
    layoutPanel();
    EXPECT_EQ(panelOrder(), (std::vector<std::string>{"Group", "Text Layer", "Color Fill", "Rectangle"}));
    // The rectangle masks the fill now above it; the fill is made red so the mask shows.
    editor_->insertInsertionModel(
        editor_->currentPatchInsertionModel()->createLayerMaskWithLayerId(rectangle));
    settle();
    for (const KEPortModelRef& input : editor_->root()->findPatchWithIdentifier(fill)->inputs()) {
        if (input->name() == "Color") {
            editor_->setValue(KEValue::valueWithColor({1, 0, 0, 1}), input->identifier());
        }
    }
    settle();
    layoutPanel();
    std::map<std::uint64_t, KELayerRowModelRef> rows;
    for (const KELayerRowModelRef& row : panel_->visibleRowModels()) {
        rows[row->identifier()] = row;
    }
    ASSERT_TRUE(rows.contains(rectangle) && rows.contains(fill));
    EXPECT_TRUE(rows[rectangle]->isMask());
    EXPECT_TRUE(rows[fill]->hasMask());

    const std::filesystem::path file = folder_.path() / "screen.kelvo";
    ASSERT_TRUE(kedocumenttest::saveAndWait(*document_, file, "com.orvanta.kelvo.composition",
                                            KESaveOperation::SaveTo));
    const std::filesystem::path frames = folder_.path() / "frames";
    QProcess run;
    run.start(QString::fromStdString(kelvo::testing::builtPath(KELVO_RUN).string()),
              {QStringLiteral("--frames"), QStringLiteral("2"), QStringLiteral("--device"),
               QStringLiteral("375x667@1"), QStringLiteral("--png"), QString::fromStdString(frames.string()),
               QString::fromStdString(file.string())});
    ASSERT_TRUE(run.waitForFinished(120000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    const QImage frame(QString::fromStdString((frames / "frame-00001.png").string()));
    ASSERT_FALSE(frame.isNull());
    ASSERT_EQ(frame.size(), QSize(375, 667));
    const auto colour = [&frame](int x, int y) { return QColor(frame.pixel(x, y)); };
    // Inside the rectangle the masked fill shows; outside it the mask hides the fill.
    EXPECT_EQ(colour(187, 333), QColor(255, 0, 0));
    EXPECT_EQ(colour(187, 560), QColor(0, 0, 0));
    EXPECT_EQ(colour(10, 10), QColor(0, 0, 0));
    // The text is in front of the masked fill: white glyphs over the rectangle's top left.
    int white = 0;
    for (int y = 185; y < 240; ++y) {
        for (int x = 38; x < 160; ++x) {
            white += colour(x, y) == QColor(255, 255, 255) ? 1 : 0;
        }
    }
    EXPECT_GT(white, 50);
}

// The picker hooked into a real editor window, as the program hooks it: the toolbar's button follows the
// current patch, and the Layer menu's command opens the picker at that button.
class LayerPickerWindowTest : public keeditortest::EditorWindowFixture {
  protected:
    void SetUp() override {
        EditorWindowFixture::SetUp();
        KEInstallLayerPicker();
        openWindow("tap_button");
        editor_->usageEvents()->setSink(keeditortest::captureInto(events_));
        window_->show();
    }

    std::vector<keeditortest::CapturedEvent> events_;
};

TEST_F(LayerPickerWindowTest, TheToolbarButtonIsEnabledOnlyWhileTheCurrentPatchTakesLayers) {
    QWidget* button = window_->toolbarController()->itemView(KEEditorToolbarController::kLayerPicker);
    ASSERT_NE(button, nullptr);
    KELayerPickerController& picker = KELayerPickerInsertion::forEditor(*editor_).picker();
    EXPECT_EQ(picker.layerPickerButton(), button);
    EXPECT_TRUE(button->isEnabled()) << "the root takes layers";

    // A plain patch current: no layers go into it; a layer current: they go in as its children.
    KEPatchModelRef plain;
    KEPatchModelRef layer;
    for (const KEPatchModelRef& patch : editor_->root()->subpatches()) {
        (patch->isLayer() ? layer : plain) = patch;
    }
    ASSERT_TRUE(plain);
    ASSERT_TRUE(layer);
    editor_->setCurrentPatch(plain);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(picker.canInsertLayers());
    if (const char* folder = std::getenv("KELVO_SHOT_DIR")) {
        window_->grab().save(QString::fromUtf8(folder) + "/layer-picker-button-off.png");
    }
    editor_->setCurrentPatch(layer);
    EXPECT_TRUE(button->isEnabled());
    editor_->setCurrentPatch(plain);
    editor_->setCurrentPatch(editor_->root());
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(LayerPickerWindowTest, TheMenuCommandTogglesThePickerAtTheButtonAsAMenuItem) {
    QAction* command = keeditortest::menuItem(menus_->layerMenu(), QStringLiteral("New Layer..."));
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->isEnabled());
    KELayerPickerController& picker = KELayerPickerInsertion::forEditor(*editor_).picker();

    ASSERT_TRUE(menus_->performItem(command));
    ASSERT_NE(picker.popover(), nullptr);
    EXPECT_TRUE(picker.popover()->isShown());
    if (const char* folder = std::getenv("KELVO_SHOT_DIR")) {
        window_->grab().save(QString::fromUtf8(folder) + "/layer-picker-from-menu-window.png");
        picker.popover()->grab().save(QString::fromUtf8(folder) + "/layer-picker-from-menu.png");
    }
    ASSERT_FALSE(events_.empty());
    EXPECT_EQ(events_.back().name, "layerInsertionPopoverOpened");
    EXPECT_EQ(events_.back().properties, (nlohmann::json{{"optionDown", "false"}, {"source", "Menu Item"}}));
    // Anchored at the toolbar's button, inside the editor's window.
    EXPECT_EQ(picker.layerPickerButton(),
              window_->toolbarController()->itemView(KEEditorToolbarController::kLayerPicker));
    EXPECT_EQ(picker.popover()->parentWidget(), window_);

    // Again: it closes, and nothing is sent.
    const std::size_t sent = events_.size();
    ASSERT_TRUE(menus_->performItem(command));
    EXPECT_EQ(picker.popover(), nullptr);
    EXPECT_EQ(events_.size(), sent);

    // Inside a plain patch the command opens nothing.
    for (const KEPatchModelRef& patch : editor_->root()->subpatches()) {
        if (!patch->isLayer()) {
            editor_->setCurrentPatch(patch);
            break;
        }
    }
    menus_->performItem(command);
    EXPECT_EQ(picker.popover(), nullptr);
    EXPECT_EQ(events_.size(), sent);
    if (const char* folder = std::getenv("KELVO_SHOT_DIR")) {
        QMenu* menu = menus_->layerMenu();
        menu->popup(window_->mapToGlobal(QPoint(200, 40)));
        QApplication::processEvents();
        menu->grab().save(QString::fromUtf8(folder) + "/layer-menu.png");
        menu->hide();
    }
}

} // namespace
