#include "Values/PortConfiguration/KEPortConfigurationPage.h"

#include "Values/PortConfiguration/KEEnumOptionsEditor.h"
#include "Values/PortConfiguration/KEPortInspector.h"
#include "Values/PortConfiguration/KERowDragListModel.h"

#include "KEPortConfigurationTestSupport.h"
#include "KEValueEditorTestSurface.h"

#include "EditorCommands/KEDialogButtonComponent.h"
#include "Model/KEPortEditorData.h"
#include "Operations/KEInsertionModel.h"
#include "Values/KEPortValueEditors.h"

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace portconfigtest;

namespace {

// Records every patch and gives it back to the page, as the editor does once it merged the edit.
class EchoSink final : public KEPortConfigurationSink {
  public:
    void patchConfigurationDidUpdatePatch(const KEPatchModelRef& patch) override {
        patches.push_back(patch);
        if (page != nullptr && echo) {
            page->setPatchModel(patch);
        }
    }
    std::vector<KEPatchModelRef> patches;
    KEPortConfigurationPage* page = nullptr;
    bool echo = true;
};

class KEPortConfigurationPageTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { KEInstallPortValueEditors(); }

    void show(const KEPatchModelRef& patch) {
        page = std::make_unique<KEPortConfigurationPage>(patch, &sink, nullptr, std::make_shared<KEValueFormatter>());
        sink.page = page.get();
        page->resize(640, 420);
        page->show();
        QApplication::processEvents();
    }

    QRect rowRect(int row) const { return page->table()->visualRect(page->tableModel()->index(row)); }

    void clickRow(int row) {
        QTest::mouseClick(page->table()->viewport(), Qt::LeftButton, {}, rowRect(row).center());
        QApplication::processEvents();
    }

    // A drop of `data` above `row` of `view`, as the user's drag would end there; answers whether the view
    // accepted it while it moved over the row.
    static bool dropAbove(QAbstractItemView* view, QMimeData* data, QRect rect) {
        const QPointF at(rect.center().x(), rect.top() + 1);
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &enter);
        QDragMoveEvent move(at.toPoint(), Qt::MoveAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &move);
        const bool accepted = move.isAccepted();
        QDropEvent drop(at, Qt::MoveAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &drop);
        QApplication::processEvents();
        return accepted;
    }

    bool dropPortRow(std::size_t source, int target, std::uint64_t token = 0) {
        QMimeData* data = KERowDragPayloadMake(KEPortRowMimeType, token == 0 ? page->tableModel()->token() : token, source);
        const QRect rect = target < page->tableModel()->rowCount() ? rowRect(target)
                                                                  : rowRect(target - 1).translated(0, rowRect(0).height());
        const bool accepted = dropAbove(page->table(), data, rect);
        delete data;
        return accepted;
    }

    EchoSink sink;
    std::unique_ptr<KEPortConfigurationPage> page;
};

TEST(KERowDragPayload, OnlyTheListsOwnWellFormedPayloadReads) {
    const std::unique_ptr<QMimeData> made(KERowDragPayloadMake(KEPortRowMimeType, 42, 3));
    EXPECT_EQ(KERowDragPayloadRead(made.get(), KEPortRowMimeType, 42), 3u);
    EXPECT_FALSE(KERowDragPayloadRead(made.get(), KEPortRowMimeType, 43));
    EXPECT_FALSE(KERowDragPayloadRead(made.get(), KEEnumOptionRowMimeType, 42));
    EXPECT_FALSE(KERowDragPayloadRead(nullptr, KEPortRowMimeType, 42));
    for (const char* bytes : {"", "42", "42 ", "42 x", "42 3 ", "42  3", " 42 3", "42 -3", "42 3x",
                              "42 99999999999999999999999", "042 3 4"}) {
        QMimeData data;
        data.setData(KEPortRowMimeType, QByteArray(bytes));
        EXPECT_FALSE(KERowDragPayloadRead(&data, KEPortRowMimeType, 42)) << '"' << bytes << '"';
    }
}

TEST_F(KEPortConfigurationPageTest, TheAddRowsAddPublishedPortsAndSelectThem) {
    show(group({}, {}));
    EXPECT_TRUE(page->hint()->isVisible());
    EXPECT_EQ(page->hint()->text(), "Select a port to edit.");
    clickRow(1); // "+ Add Input"
    ASSERT_EQ(sink.patches.size(), 1u);
    ASSERT_EQ(page->patchModel()->inputs().size(), 1u);
    const KEPortModelRef input = page->patchModel()->inputs()[0];
    EXPECT_EQ(input->name(), "Input");
    EXPECT_TRUE(page->patchModel()->publishedPortPatchForPortModel(*input));
    EXPECT_EQ(page->state().selectedRow, 1u);
    EXPECT_FALSE(page->hint()->isVisible());
    EXPECT_TRUE(page->inspector()->isVisible());
    EXPECT_EQ(page->inspector()->nameField()->text(), "Input");

    clickRow(4); // "+ Add Output" of the new patch
    ASSERT_EQ(page->patchModel()->outputs().size(), 1u);
    EXPECT_EQ(page->state().selectedRow, 4u);
    EXPECT_EQ(page->inspector()->port()->name(), "Output");
}

TEST_F(KEPortConfigurationPageTest, BeforeTheNewPatchArrivesTheCommittedRowIsNotShown) {
    sink.echo = false;
    show(group({"a"}, {}));
    clickRow(2); // "+ Add Input": the new port's row 2 is still the add row of the old patch
    ASSERT_EQ(sink.patches.size(), 1u);
    EXPECT_TRUE(page->hint()->isVisible());
    EXPECT_TRUE(page->table()->selectionModel()->selectedRows().isEmpty());
    page->setPatchModel(sink.patches.back());
    EXPECT_EQ(page->table()->selectionModel()->selectedRows().value(0).row(), 2);
    EXPECT_EQ(page->inspector()->port()->name(), "Input");
}

TEST_F(KEPortConfigurationPageTest, HeadingsAndAddRowsAreNotSelected) {
    show(group({"a"}, {"x"}));
    clickRow(1);
    EXPECT_EQ(page->state().selectedRow, 1u);
    clickRow(0);
    EXPECT_FALSE(page->state().selectedPort);
    EXPECT_TRUE(page->hint()->isVisible());
    EXPECT_TRUE(sink.patches.empty());
}

TEST_F(KEPortConfigurationPageTest, DraggingAPortReordersItsSide) {
    show(group({"a", "b", "c"}, {"x"}));
    EXPECT_TRUE(dropPortRow(1, 3)); // a above c
    ASSERT_EQ(sink.patches.size(), 1u);
    EXPECT_EQ(names(page->patchModel()->inputs()), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(page->state().selectedPort->name(), "a");
    EXPECT_EQ(page->state().selectedRow, 2u);
    EXPECT_TRUE(dropPortRow(1, 4)); // b above "+ Add Input": the end
    EXPECT_EQ(names(page->patchModel()->inputs()), (std::vector<std::string>{"a", "c", "b"}));
}

TEST_F(KEPortConfigurationPageTest, RefusedDropsChangeNothing) {
    show(group({"a", "b"}, {"x"})); // rows 0..6
    EXPECT_FALSE(dropPortRow(1, 5)); // across the sections
    EXPECT_FALSE(dropPortRow(1, 4)); // above "Outputs"
    EXPECT_FALSE(dropPortRow(3, 1)); // the add row is not a port
    EXPECT_FALSE(dropPortRow(99, 1)); // a stale index
    EXPECT_FALSE(dropPortRow(1, 2, page->tableModel()->token() + 1)); // another table's payload
    // Plain text is no payload.
    auto* text = new QMimeData;
    text->setText("1");
    EXPECT_FALSE(dropAbove(page->table(), text, rowRect(2)));
    delete text;
    EXPECT_TRUE(sink.patches.empty());
    EXPECT_EQ(names(page->patchModel()->inputs()), (std::vector<std::string>{"a", "b"}));
}

TEST_F(KEPortConfigurationPageTest, TheNameIsSentWithEveryChangeAndReturnEndsEditing) {
    show(group({"a"}, {}));
    clickRow(1);
    QLineEdit* name = page->inspector()->nameField();
    QTest::mouseClick(name, Qt::LeftButton);
    EXPECT_TRUE(page->inspector()->state().editingName);
    name->selectAll();
    QTest::keyClicks(name, "Go");
    ASSERT_EQ(sink.patches.size(), 2u);
    EXPECT_EQ(page->patchModel()->inputs()[0]->name(), "Go");
    EXPECT_EQ(page->inspector()->nameField(), name); // the same field: typing goes on
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_FALSE(page->inspector()->state().editingName);
    EXPECT_EQ(page->table()->model()->index(1, 0).data().toString(), "Go");
}

TEST_F(KEPortConfigurationPageTest, TypeAndHideValueAndRemove) {
    show(group({"a"}, {}));
    clickRow(1);
    QStringList titles = page->inspector()->rowTitles();
    EXPECT_EQ(titles, (QStringList{"Name", "Type", "Default Value", "Minimum Value", "Maximum Value", "Tag",
                                   "Hide Port Value"}));
    page->inspector()->hideValueBox()->click();
    EXPECT_TRUE(page->patchModel()->inputs()[0]->editorData()->hiddenValue());

    QComboBox* type = page->inspector()->typeMenu();
    EXPECT_EQ(type->currentText(), "Number");
    const int color = type->findText("Color");
    type->setCurrentIndex(color);
    emit type->activated(color);
    QApplication::processEvents();
    EXPECT_EQ(page->patchModel()->inputs()[0]->type(), KEValueType::Vec4);
    EXPECT_EQ(page->inspector()->rowTitles(),
              (QStringList{"Name", "Type", "Default Value", "Tag", "Hide Port Value"}));

    page->inspector()->removeButton()->click();
    QApplication::processEvents();
    EXPECT_TRUE(page->patchModel()->inputs().empty());
    EXPECT_TRUE(page->hint()->isVisible());
    EXPECT_FALSE(page->state().selectedPort);
}

TEST_F(KEPortConfigurationPageTest, ALayerPortShowsItsCategoryAndNamedTags) {
    show(group({"a"}, {}, 10, KEPatchType::Layer));
    clickRow(1);
    EXPECT_EQ(page->inspector()->rowTitles().last(), "Port Category");
    EXPECT_FALSE(page->inspector()->hideValueBox());
    KETagComboBox* tag = page->inspector()->tagPicker();
    EXPECT_EQ(tag->count(), 26);
    tag->setCurrentIndex(13);
    emit tag->activated(13); // "Scale"
    QApplication::processEvents();
    EXPECT_EQ(page->patchModel()->inputs()[0]->tag(), 13u);
    EXPECT_EQ(tag->currentText(), "Scale");
    EXPECT_FALSE(page->inspector()->state().editingTag);
}

TEST_F(KEPortConfigurationPageTest, ATypedTagReadsDigitsOnly) {
    show(group({"a"}, {}));
    clickRow(1);
    QLineEdit* field = page->inspector()->tagPicker()->lineEdit();
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_TRUE(page->inspector()->state().editingTag);
    field->selectAll();
    QTest::keyClicks(field, "12");
    EXPECT_EQ(page->patchModel()->inputs()[0]->tag(), 12u);
    const std::size_t sent = sink.patches.size();
    QTest::keyClicks(field, "a"); // "12a"
    EXPECT_EQ(sink.patches.size(), sent);
    EXPECT_EQ(page->patchModel()->inputs()[0]->tag(), 12u);
    field->selectAll();
    QTest::keyClicks(field, "-1");
    EXPECT_EQ(page->patchModel()->inputs()[0]->tag(), 12u);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(page->inspector()->state().editingTag);
}

TEST_F(KEPortConfigurationPageTest, EnumOptionsAreAddedMovedAndRemoved) {
    KEPatchModelRef patch = group({}, {});
    patch = patch->modelWithInputs({port(100, "Mode", KEValueType::Integer, KEIntegerSubtype::Enumeration)});
    show(patch);
    clickRow(1);
    KEEnumOptionsEditor* options = page->inspector()->enumOptions();
    ASSERT_NE(options, nullptr);
    EXPECT_FALSE(page->inspector()->valueWidget(KEPortInspectorValue::Default));
    EXPECT_FALSE(options->removeButton()->isEnabled());
    for (int i = 0; i < 3; ++i) {
        options->addButton()->click();
        QApplication::processEvents();
    }
    EXPECT_EQ(KEEnumOptionsOfPort(*page->patchModel()->inputs()[0]),
              (std::vector<std::string>{"Option 1", "Option 2", "Option 3"}));
    EXPECT_EQ(page->inspector()->state().enumEditorSelectedIndex, 2u);
    EXPECT_TRUE(page->inspector()->state().editingSelectedEnum);
    ASSERT_TRUE(options->editingField());
    QTest::keyClick(options->editingField(), Qt::Key_End);
    QTest::keyClicks(options->editingField(), "!");
    EXPECT_EQ(KEEnumOptionsOfPort(*page->patchModel()->inputs()[0]).back(), "Option 3!");
    QTest::keyClick(options->editingField(), Qt::Key_Return);
    EXPECT_FALSE(page->inspector()->state().editingSelectedEnum);
    // Return in the list begins editing the selected option again.
    options->listView()->setFocus();
    QTest::keyClick(options->listView(), Qt::Key_Return);
    EXPECT_TRUE(page->inspector()->state().editingSelectedEnum);
    ASSERT_TRUE(options->editingField());
    QTest::keyClick(options->editingField(), Qt::Key_Escape);
    EXPECT_FALSE(page->inspector()->state().editingSelectedEnum);

    // The first row dropped below the last.
    QListView* list = options->listView();
    QMimeData* data = KERowDragPayloadMake(KEEnumOptionRowMimeType, options->model()->token(), 0);
    const QRect last = list->visualRect(options->model()->index(2));
    EXPECT_TRUE(dropAbove(list, data, last.translated(0, last.height())));
    delete data;
    EXPECT_EQ(KEEnumOptionsOfPort(*page->patchModel()->inputs()[0]),
              (std::vector<std::string>{"Option 2", "Option 3!", "Option 1"}));
    EXPECT_EQ(page->inspector()->state().enumEditorSelectedIndex, 2u);

    // A payload of another list is refused.
    QMimeData* foreign = KERowDragPayloadMake(KEEnumOptionRowMimeType, options->model()->token() + 1, 0);
    EXPECT_FALSE(dropAbove(list, foreign, list->visualRect(options->model()->index(1))));
    delete foreign;

    // Backspace in the list removes the selected option; the one that moved up is selected.
    list->setFocus();
    options->listView()->selectionModel()->setCurrentIndex(options->model()->index(1),
                                                           QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(list, Qt::Key_Backspace);
    EXPECT_EQ(KEEnumOptionsOfPort(*page->patchModel()->inputs()[0]),
              (std::vector<std::string>{"Option 2", "Option 1"}));
    EXPECT_EQ(page->inspector()->state().enumEditorSelectedIndex, 1u);
    options->removeButton()->click();
    EXPECT_EQ(KEEnumOptionsOfPort(*page->patchModel()->inputs()[0]), (std::vector<std::string>{"Option 2"}));
    EXPECT_FALSE(page->inspector()->state().enumEditorSelectedIndex);
}

TEST_F(KEPortConfigurationPageTest, ValueEditorsEditTheDefaultAndTheBounds) {
    KEPatchModelRef patch = group({}, {});
    patch = patch->modelWithInputs({port(100, "Speed")->modelWithTypeInfo(
        KETypeInfo::typeInfoWithType(KEValueType::Float)->byChangingMinimumValue(KEValue::valueWithFloat(2)))});
    show(patch);
    clickRow(1);
    KEPortConfigurationValueWidget* minimum = page->inspector()->valueWidget(KEPortInspectorValue::Minimum);
    ASSERT_TRUE(minimum && minimum->hasEditor());
    // A click on the value begins editing it.
    QLineEdit* field = minimum->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    KEValueEditorTestMouse(field).click();
    QApplication::processEvents();
    EXPECT_TRUE(page->inspector()->state().minimumValueState.editing);
    field = minimum->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    field->selectAll();
    QTest::keyClicks(field, "7");
    EXPECT_EQ(page->patchModel()->inputs()[0]->typeInfo()->minimumValue()->floatValue(), 7.0);
    // Emptying the field clears the bound.
    field = minimum->findChild<QLineEdit*>();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_FALSE(page->patchModel()->inputs()[0]->typeInfo()->minimumValue());
    // A vector component reaches the page as the whole new value.
    KEPortConfigurationValueWidget* value = page->inspector()->valueWidget(KEPortInspectorValue::Default);
    const KEValueRef vector = KEValue::valueWithFloatVec2({1, 2});
    value->valueComponentChangedComponent(nullptr, 2, vector, 0, 0, 1);
    EXPECT_EQ(page->patchModel()->inputs()[0]->defaultValue(), vector);
}

// A default typed key by key: every key that reads as a number sets the default, yet the field keeps the
// text as typed, so an expression is built up whole; Return sets its value and shows it formatted.
TEST_F(KEPortConfigurationPageTest, TheDefaultFieldKeepsWhatIsTypedUntilEditingEnds) {
    show(group({"a"}, {}));
    clickRow(1);
    KEPortConfigurationValueWidget* value = page->inspector()->valueWidget(KEPortInspectorValue::Default);
    ASSERT_TRUE(value && value->hasEditor());
    QLineEdit* field = value->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    KEValueEditorTestMouse(field).click();
    QApplication::processEvents();
    ASSERT_TRUE(page->inspector()->state().defaultValueState.editing);
    field = value->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    field->selectAll();
    const std::string expression = "2*(3+4)";
    std::string typed;
    for (char key : expression) {
        field = value->findChild<QLineEdit*>();
        ASSERT_TRUE(field);
        QTest::keyClick(field, key);
        QApplication::processEvents();
        typed += key;
        field = value->findChild<QLineEdit*>();
        ASSERT_TRUE(field);
        // The shown text: the field's own, or the one its label paints.
        EXPECT_EQ(field->property("text").toString().toStdString(), typed);
    }
    EXPECT_EQ(page->patchModel()->inputs()[0]->defaultValue()->floatValue(), 14.0);
    QTest::keyClick(value->findChild<QLineEdit*>(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(page->inspector()->state().defaultValueState.editing);
    EXPECT_EQ(page->patchModel()->inputs()[0]->defaultValue()->floatValue(), 14.0);
    EXPECT_EQ(value->findChild<QLineEdit*>()->property("text").toString(), "14");
}

TEST_F(KEPortConfigurationPageTest, AnEditAfterAnUndoKeepsTheUndoneState) {
    const KEPatchModelRef original = group({"a"}, {});
    show(original);
    clickRow(1);
    page->inspector()->hideValueBox()->click();
    ASSERT_TRUE(page->patchModel()->inputs()[0]->editorData()->hiddenValue());
    // Undo gives the page the earlier patch back; the next edit keeps the undo.
    page->setPatchModel(original);
    page->portConfigurationInspectorDidEditTag(nullptr, 4);
    EXPECT_EQ(page->patchModel()->inputs()[0]->tag(), 4u);
    EXPECT_FALSE(page->patchModel()->inputs()[0]->editorData() &&
                 page->patchModel()->inputs()[0]->editorData()->hiddenValue());
    // A port that an undo took away is not edited at all.
    const std::size_t sent = sink.patches.size();
    page->setPatchModel(group({}, {}));
    page->portConfigurationInspectorDidEditName(nullptr, "gone");
    EXPECT_EQ(sink.patches.size(), sent);
}

TEST_F(KEPortConfigurationPageTest, AMediaDefaultThatCannotBeMadeKeepsTheOldOneAndSaysWhy) {
    KEPatchModelRef patch = group({}, {});
    const KEValueRef image = KEValue::valueWithImage(nullptr, 77);
    patch = patch->modelWithInputs({port(100, "Picture", KEValueType::Image)->modelWithDefaultValue(image)});
    show(patch);
    clickRow(1);
    page->mediaPreviewWasUpdatedWithURL("/nonexistent/picture.png", 999);
    QApplication::processEvents();
    ASSERT_TRUE(page->mediaError());
    EXPECT_FALSE(page->mediaError()->text().isEmpty());
    EXPECT_TRUE(sink.patches.empty());
    EXPECT_EQ(page->patchModel()->inputs()[0]->defaultValue(), image);
    page->mediaError()->close();
    // Removing the media, whatever port the message names, clears the selected port's default.
    page->mediaPreviewRemovedMediaForPort(999);
    EXPECT_FALSE(page->patchModel()->inputs()[0]->defaultValue());
    EXPECT_EQ(page->validFileExtensionsForMediaPreviewOfType(KEResourceType::DataFile), std::vector<std::string>{});
    EXPECT_FALSE(page->validFileExtensionsForMediaPreviewOfType(KEResourceType::Image).empty());
}

// An editor's media side that records what the page asks and answers when the test says.
class RecordingMediaCoordinator final : public QObject, public KEExternalMediaCoordinator {
  public:
    void showMediaPickerForType(std::uint64_t kind, QWidget* window,
                                std::function<void(std::optional<std::string>)> completion) override {
        pickedKinds.push_back(kind);
        windows.push_back(window);
        picked = std::move(completion);
    }
    void determineOriginScaleForPasteDataOfType(const std::string& contentType, QWidget* window,
                                                std::function<void(double)> completion) override {
        scaledTypes.push_back(contentType);
        windows.push_back(window);
        scaled = std::move(completion);
    }
    std::vector<std::string> validPastedDataContentTypes() const override { return {"public.png", "com.adobe.pdf"}; }

    std::vector<std::uint64_t> pickedKinds;
    std::vector<std::string> scaledTypes;
    std::vector<QWidget*> windows;
    std::function<void(std::optional<std::string>)> picked;
    std::function<void(double)> scaled;
};

TEST_F(KEPortConfigurationPageTest, MediaWellsAskTheEditorsMediaCoordinator) {
    KEPatchModelRef patch = group({}, {});
    patch = patch->modelWithInputs({port(100, "Picture", KEValueType::Image)});
    show(patch);
    clickRow(1);
    // Without the editor the page takes no pasted data: it could not know the data's scale.
    EXPECT_TRUE(page->validPastedDataContentTypesForMediaPreview().empty());

    auto coordinator = std::make_unique<RecordingMediaCoordinator>();
    page->setMediaCoordinator(coordinator.get());
    EXPECT_EQ(page->validPastedDataContentTypesForMediaPreview(),
              (std::vector<std::string>{"public.png", "com.adobe.pdf"}));

    const auto bytes = std::make_shared<const KEData>(KEData{1, 2, 3});
    page->mediaPreviewWasUpdatedWithData(bytes, "com.adobe.pdf", "Paste.pdf", 999);
    EXPECT_EQ(coordinator->scaledTypes, std::vector<std::string>{"com.adobe.pdf"});
    page->mediaPreviewOfTypeWasDoubleClickedForPort(KEResourceType::Sound, 999);
    EXPECT_EQ(coordinator->pickedKinds, std::vector<std::uint64_t>{static_cast<std::uint64_t>(KEResourceType::Sound)});
    EXPECT_EQ(coordinator->windows, (std::vector<QWidget*>{page->window(), page->window()}));

    // A picker closed without a file does nothing; the scale and a chosen file go on to the media update,
    // which this page (without a document) refuses with a reason.
    coordinator->picked(std::nullopt);
    QApplication::processEvents();
    EXPECT_EQ(page->mediaError(), nullptr);
    coordinator->scaled(2.0);
    QApplication::processEvents();
    ASSERT_NE(page->mediaError(), nullptr);
    page->mediaError()->close();
    QApplication::processEvents();
    coordinator->picked(std::string("/some/sound.wav"));
    QApplication::processEvents();
    EXPECT_NE(page->mediaError(), nullptr);
    EXPECT_TRUE(sink.patches.empty());

    // An answer that comes after the page closed reaches nothing; an editor gone first is not asked.
    page.reset();
    coordinator->scaled(2.0);
    show(patch);
    page->setMediaCoordinator(coordinator.get());
    coordinator.reset();
    EXPECT_TRUE(page->validPastedDataContentTypesForMediaPreview().empty());
}

TEST_F(KEPortConfigurationPageTest, TheInsertionSinkHandsTheEditorOneInsertionModel) {
    const KEPatchModelRef authored = group({"a"}, {});
    KEPatchModelRef current = KEPatchModel::modelWithIdentifier(1, 0, "root", KEPatchType::Patch, "Root", {}, {},
                                                                {authored}, nullptr, {}, nullptr);
    std::vector<KEInsertionModelRef> inserted;
    KEPortConfigurationInsertionSink insertion([&] { return current; },
                                               [&](const KEInsertionModelRef& model) { inserted.push_back(model); });
    KEPortConfigurationPage insertingPage(authored, &insertion, nullptr, std::make_shared<KEValueFormatter>());
    insertingPage.addOutputClicked();
    ASSERT_EQ(inserted.size(), 1u);
    EXPECT_EQ(inserted[0]->patch()->findPatchWithIdentifier(10)->outputs().size(), 1u);
    // A patch the current patch no longer holds inserts nothing.
    current = KEPatchModel::modelWithIdentifier(1, 0, "root", KEPatchType::Patch, "Root", {}, {}, {}, nullptr, {}, nullptr);
    insertingPage.addOutputClicked();
    EXPECT_EQ(inserted.size(), 1u);
}

} // namespace
