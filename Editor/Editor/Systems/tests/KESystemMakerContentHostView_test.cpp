// The maker's content view in a window whose next responder records every message it receives: field
// edits, icon wells, row clicks, selection, the bar's buttons, and what the inputs rebuild.

#include "Systems/KESystemMakerContentHostView.h"

#include "SharedViews/KESpinnerView.h"

#include "SystemModels/KESystemInfoModel.h"
#include "Systems/KESystemMakerComponentResponder.h"
#include "SystemModels/KESystemMakerModel.h"
#include "Systems/KESystemMakerTextArea.h"
#include "SystemModels/KESystemRow.h"

#include "EditorCommands/tests/KEPngTestData.h"
#include "LayerHierarchy/Components/KEDisclosureArrowComponent.h"
#include "Model/KEEditorFocus.h"
#include "SharedViews/KEEditableLabelButton.h"
#include "SharedViews/KEEditableTextComponent.h"

#include "Quiltwork/mount.h"
#include "Quiltwork/stock_views.h"
#include "Quiltwork/table_component.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace kelvo::quiltwork;

// The maker's controller as far as the view sees it: records each message, and keeps the editing
// identifier the way the real one does (set on a beginning, cleared on an end).
class RecordingController final : public QWidget, public KESystemMakerComponentResponder {
  public:
    std::vector<std::string> messages;
    KESystemMakerContentHostView* view = nullptr;

    void systemMakerDidBeginEditingValueWithIdentifier(const std::string& identifier) override {
        messages.push_back("begin " + identifier);
        if (view != nullptr) {
            view->setEditingIdentifier(identifier);
        }
    }
    void systemMakerDidUpdateName(const std::string& text) override { messages.push_back("name " + text); }
    void systemMakerDidUpdateSystem(const std::string& text) override { messages.push_back("system " + text); }
    void systemMakerDidUpdateAuthor(const std::string& text) override { messages.push_back("author " + text); }
    void systemMakerDidUpdateDescription(const std::string& text) override {
        messages.push_back("description " + text);
    }
    void systemMakerDidUpdateVersion(const std::string& text) override { messages.push_back("version " + text); }
    void systemMakerDidUpdateIcon(const KEImageRef& image, const std::string& scaleName) override {
        messages.push_back("icon " + scaleName + " " +
                           (image ? std::to_string(static_cast<int>(image->width())) + "x" +
                                        std::to_string(static_cast<int>(image->height())) + "@" +
                                        std::to_string(static_cast<int>(image->scale()))
                                  : std::string("none")));
    }
    void systemMakerDidToggleExpansionOfMakerWithURL(const fs::path& url) override {
        messages.push_back("expand " + url.string());
    }
    void systemMakerDidToggleExportOfComponentWithIdentifier(std::uint64_t identifier) override {
        messages.push_back("export " + std::to_string(identifier));
    }
    void systemMakerDidAddComponentMakerDocument() override { messages.push_back("add"); }
    void systemMakerDidRemoveComponentMakerDocumentAtIndex(std::uint64_t index) override {
        messages.push_back("remove " + std::to_string(index));
    }
    void systemMakerDidRequestToEditMakerDocumentWithURL(const fs::path& url) override {
        messages.push_back("edit " + url.string());
    }
    void systemMakerDidEndEditingValueWithIdentifier(const std::string& identifier) override {
        messages.push_back("end " + identifier);
        if (view != nullptr) {
            view->setEditingIdentifier(std::nullopt);
        }
    }
};

using Messages = std::vector<std::string>;

// The widgets of a class below `parent` (dynamic_cast: most component views declare no meta-object).
template <class View> std::vector<View*> viewsBelow(const QWidget* parent) {
    std::vector<View*> views;
    for (QWidget* child : parent->findChildren<QWidget*>()) {
        if (auto* view = dynamic_cast<View*>(child)) {
            views.push_back(view);
        }
    }
    return views;
}

template <class View> View* viewBelow(const QWidget* parent) {
    const std::vector<View*> views = viewsBelow<View>(parent);
    return views.empty() ? nullptr : views.front();
}

const fs::path kFirstDocument = "/work/makers/Buttons.kelvo";
const fs::path kSecondDocument = "/work/makers/Cards.v2.kelvo";

KESystemMakerModelRef makerModel(std::uint64_t exported = 1) {
    const KESystemInfoModelRef info =
        KESystemInfoModel::newWithName("Kit", "Parts of a kit", "Ada", "1.0", "com.example.kit", KESystemIconsByScale{});
    std::vector<KESystemMakerComponentModelRef> components;
    for (std::uint64_t i = 0; i < 3; ++i) {
        components.push_back(KESystemMakerComponentModel::modelWithIdentifier(10 + i, "Component " + std::to_string(i),
                                                                             kFirstDocument, i < exported));
    }
    return KESystemMakerModel::newWithSystemInfo(info, {kFirstDocument, kSecondDocument}, components);
}

// Two documents, the first with two components (the second of them invalid).
std::vector<KESystemRowRef> makerRows() {
    return {KESystemRow::newDocumentWithURL(kFirstDocument, true),
            KESystemRow::newComponentWithName("Primary Button", "com.example.kit.primary", std::string("iOS"), 10, true,
                                              true),
            KESystemRow::newComponentWithName("Loose Group", "", std::nullopt, 11, false, false),
            KESystemRow::newDocumentWithURL(kSecondDocument, false)};
}

class SystemMakerContentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        controller_.resize(1024, 768);
        view_ = new KESystemMakerContentHostView(&controller_);
        view_->setGeometry(0, 0, 1024, 768);
        controller_.view = view_;
        view_->setModel(makerModel());
        view_->setRootRowModels(makerRows());
        controller_.show();
        update();
    }

    void update() { view_->forceComponentUpdateIfNeeded(); }

    // A text field of either kind, as the delegate its view talks to.
    const KETextFieldDelegate* field(const std::string& identifier) {
        return fieldOf(*view_, identifier);
    }
    static const KETextFieldDelegate* fieldOf(const KESystemMakerContentHostView& view, const std::string& identifier) {
        for (const QWComponentRef& component : view.mountedComponents()) {
            auto line = std::dynamic_pointer_cast<const KEEditableTextComponent>(component);
            if (line && line->identifier() == identifier) {
                return line.get();
            }
            auto area = std::dynamic_pointer_cast<const KESystemMakerTextAreaComponent>(component);
            if (area && area->identifier() == identifier) {
                return area.get();
            }
        }
        ADD_FAILURE() << "no field " << identifier;
        return nullptr;
    }
    // What a field shows and whether it asks for the focus.
    static std::pair<std::optional<std::string>, bool> shownBy(const KETextFieldDelegate* field) {
        if (const auto* line = dynamic_cast<const KEEditableTextComponent*>(field)) {
            return {line->attrs().text, line->becomeFirstResponder()};
        }
        const auto* area = dynamic_cast<const KESystemMakerTextAreaComponent*>(field);
        return area != nullptr ? std::pair{area->text(), area->becomeFirstResponder()}
                               : std::pair{std::optional<std::string>(), false};
    }
    QWMTableView* table() { return viewBelow<QWMTableView>(view_); }
    template <class View> View* viewInRow(std::size_t row) {
        QWMTableView* list = table();
        return list != nullptr && list->viewOfRow(row) != nullptr ? viewBelow<View>(list->viewOfRow(row)) : nullptr;
    }
    QAbstractButton* button(const char* name) { return view_->findChild<QAbstractButton*>(QString::fromLatin1(name)); }
    KEImageView* well(const std::string& key) { return view_->findChild<KEImageView*>(QString::fromStdString(key)); }
    void clickRow(std::size_t row, QEvent::Type type) {
        QWMTableView* list = table();
        const QPointF at = list->rectOfRow(row).center();
        QMouseEvent event(type, at, list->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list, &event);
    }
    // The texts of the labels in a row, top to bottom within the row's own order.
    std::vector<const QWMTextLabelView*> labelsInRow(std::size_t row) {
        std::vector<const QWMTextLabelView*> labels;
        for (const QWMTextLabelView* label : viewsBelow<QWMTextLabelView>(table()->viewOfRow(row))) {
            if (label->isVisible()) {
                labels.push_back(label);
            }
        }
        return labels;
    }

    RecordingController controller_;
    KESystemMakerContentHostView* view_ = nullptr;
};

TEST_F(SystemMakerContentTest, FieldsShowTheInformationAndTheEditingLook) {
    view_->setEditingIdentifier("author");
    update();
    const struct {
        const char* identifier;
        const char* text;
        bool editing;
    } cases[] = {{"name", "Kit", false},       {"system", "com.example.kit", false}, {"author", "Ada", true},
                 {"version", "1.0", false},    {"description", "Parts of a kit", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        const auto [text, focused] = shownBy(field(c.identifier));
        EXPECT_EQ(text, std::optional<std::string>(c.text));
        EXPECT_EQ(focused, c.editing);
    }
}

TEST_F(SystemMakerContentTest, EachFieldEditSendsItsBeginningOnceThenItsUpdates) {
    const struct {
        const char* identifier;
        const char* update;
    } cases[] = {{"name", "name"},       {"system", "system"},       {"author", "author"},
                 {"version", "version"}, {"description", "description"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        controller_.messages.clear();
        view_->setEditingIdentifier(std::nullopt);
        update();
        const auto text = field(c.identifier);
        ASSERT_TRUE(text);
        text->controlTextDidChange("a");
        text->controlTextDidChange("ab");
        EXPECT_EQ(controller_.messages, (Messages{std::string("begin ") + c.identifier, std::string(c.update) + " a",
                                                  std::string(c.update) + " ab"}));
    }
}

TEST_F(SystemMakerContentTest, AChangeInAnotherFieldBeginsThatField) {
    view_->setEditingIdentifier("name");
    update();
    field("author")->controlTextDidChange("Bo");
    EXPECT_EQ(controller_.messages, (Messages{"begin author", "author Bo"}));
}

TEST_F(SystemMakerContentTest, ReturnEndsOneLineFieldsAndEscapeEndsAny) {
    const struct {
        const char* identifier;
        KETextCommand command;
        bool handled;
        Messages messages;
    } cases[] = {
        {"version", KETextCommand::insertNewline, true, {"end version"}},
        {"name", KETextCommand::cancelOperation, true, {"end name"}},
        {"name", KETextCommand::insertTab, false, {}},
        {"system", KETextCommand::moveUp, false, {}},
        {"description", KETextCommand::insertNewline, false, {}},
        {"description", KETextCommand::cancelOperation, true, {"end description"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.identifier) + " " + std::to_string(static_cast<int>(c.command)));
        controller_.messages.clear();
        const auto text = field(c.identifier);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->controlDoCommand(c.command), c.handled);
        EXPECT_EQ(controller_.messages, c.messages);
    }
}

TEST_F(SystemMakerContentTest, TypingReturnBreaksTheDescriptionsLineAndEndsAOneLineField) {
    QApplication::setActiveWindow(&controller_);
    auto* description = viewBelow<KESystemMakerTextAreaView>(view_);
    ASSERT_NE(description, nullptr);
    description->setFocus();
    description->moveCursor(QTextCursor::End);
    QTest::keyClicks(description, "x");
    update();
    QTest::keyClick(description, Qt::Key_Return);
    update();
    QTest::keyClick(description, Qt::Key_Escape);
    EXPECT_EQ(controller_.messages, (Messages{"begin description", "description Parts of a kitx",
                                              "description Parts of a kitx\n", "end description"}));

    controller_.messages.clear();
    auto* version = view_->findChild<KEEditableLabelButton*>();
    ASSERT_NE(version, nullptr);
    version->setFocus();
    QTest::keyClick(version, Qt::Key_Return);
    EXPECT_EQ(controller_.messages.size(), 1u);
    EXPECT_EQ(controller_.messages.front().rfind("end ", 0), 0u);
}

TEST_F(SystemMakerContentTest, WellsSendTheirScaleKeyWithTheDecodedImageOrNone) {
    const QByteArray png = KEPngTestBytes(8, 4);
    const struct {
        const char* key;
        QByteArray data;
        const char* expected;
    } cases[] = {
        {"-large@2x", png, "icon -large@2x 4x2@2"},
        {"-large@1x", png, "icon -large@1x 8x4@1"},
        {"@2x", png, "icon @2x 4x2@2"},
        {"@1x", QByteArray("not an image"), "icon @1x none"},
        {"@1x", QByteArray(), "icon @1x none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        controller_.messages.clear();
        KEImageView* target = well(c.key);
        ASSERT_NE(target, nullptr);
        ASSERT_NE(target->delegate(), nullptr);
        target->delegate()->imageViewUpdatedResourceWithData(*target, c.data, QStringLiteral("image/png"));
        EXPECT_EQ(controller_.messages, (Messages{c.expected}));
    }
}

TEST_F(SystemMakerContentTest, AWellShowsTheIconOnlyOnceTheNewModelArrives) {
    KEImageView* target = well("-large@2x");
    ASSERT_NE(target, nullptr);
    target->delegate()->imageViewUpdatedResourceWithData(*target, KEPngTestBytes(8, 8), QStringLiteral("image/png"));
    update();
    EXPECT_TRUE(target->image().isNull());

    const QByteArray png = KEPngTestBytes(8, 8);
    const KEImageRef icon = KEImage::imageWithEncodedData(std::make_shared<const KEData>(png.begin(), png.end()), 4, 4, 2);
    view_->setModel(view_->model()->modelWithInfo(
        view_->model()->info()->modelWithIconsByScale(KESystemIconsByScale{{"-large@2x", icon}})));
    update();
    EXPECT_FALSE(well("-large@2x")->image().isNull());
    EXPECT_TRUE(well("@2x")->image().isNull());
}

TEST_F(SystemMakerContentTest, BackspaceGoesToTheFocusedWellOrFieldBeforeTheRemoveButton) {
    // The remove button's key is Backspace; a window shortcut yields to the focused widget exactly when that
    // widget accepts the key's shortcut override, and the widget then gets the key press itself.
    ASSERT_NE(button("removeMakerDocument"), nullptr);
    EXPECT_EQ(button("removeMakerDocument")->shortcut(), QKeySequence(Qt::Key_Backspace));
    QApplication::setActiveWindow(&controller_);
    const struct {
        const char* what;
        std::function<QWidget*()> target;
        bool takesBackspace;
        Messages pressed;
    } cases[] = {
        {"small 1x well", [&] { return static_cast<QWidget*>(well("@1x")); }, true, {"icon @1x none"}},
        {"large 2x well", [&] { return static_cast<QWidget*>(well("-large@2x")); }, true, {"icon -large@2x none"}},
        {"description",
         [&] {
             auto* area = viewBelow<KESystemMakerTextAreaView>(view_);
             area->moveCursor(QTextCursor::End);
             return static_cast<QWidget*>(area);
         },
         true,
         {"begin description", "description Parts of a ki"}},
        {"name", [&] { return static_cast<QWidget*>(view_->findChild<KEEditableLabelButton*>()); }, true, {}},
        {"the list", [&] { return static_cast<QWidget*>(table()); }, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view_->setEditingIdentifier(std::nullopt);
        view_->setSelectedMakerDocumentIndex(0);
        update();
        controller_.messages.clear();
        QWidget* target = c.target();
        ASSERT_NE(target, nullptr);
        target->setFocus();
        QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Backspace, Qt::NoModifier);
        override.ignore();
        QCoreApplication::sendEvent(target, &override);
        EXPECT_EQ(override.isAccepted(), c.takesBackspace);
        if (c.takesBackspace && !c.pressed.empty()) {
            QTest::keyClick(target, Qt::Key_Backspace);
            EXPECT_EQ(controller_.messages, c.pressed);
        }
    }
}

TEST_F(SystemMakerContentTest, PastingIntoAWellTakesTheFirstOfferedImageType) {
    QApplication::setActiveWindow(&controller_);
    KEImageView* target = well("-large@2x");
    ASSERT_NE(target, nullptr);
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/jpeg"), QByteArray("not a jpeg"));
    data->setData(QStringLiteral("image/png"), KEPngTestBytes(12, 6));
    QGuiApplication::clipboard()->setMimeData(data);
    target->setFocus();
    QTest::keySequence(target, QKeySequence::Paste);
    EXPECT_EQ(controller_.messages, (Messages{"icon -large@2x 6x3@2"}));
}

TEST_F(SystemMakerContentTest, WellsTakeTheImageFileTypesAndFourPastedTypes) {
    KEImageView* target = well("@2x");
    ASSERT_NE(target, nullptr);
    const std::vector<std::string> extensions = view_->allowedFileExtensionsForImageView(*target);
    const struct {
        const char* extension;
        bool allowed;
    } cases[] = {{"png", true}, {"jpg", true}, {"tiff", true}, {"gif", false}, {"kelvo", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(std::find(extensions.begin(), extensions.end(), c.extension) != extensions.end(), c.allowed)
            << c.extension;
    }
    EXPECT_EQ(view_->allowedPastedDataContentTypesForImageView(*target),
              (QStringList{"image/png", "image/jpeg", "image/tiff", "application/x-qt-image"}));
}

TEST_F(SystemMakerContentTest, ADroppedFileIsReadAndAMissingOneRemovesTheIcon) {
    QTemporaryDir folder;
    const QString png = folder.filePath("icon.png");
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(KEPngTestBytes(6, 6));
    file.close();
    KEImageView* target = well("@2x");
    ASSERT_NE(target, nullptr);
    target->delegate()->imageViewUpdatedResourceWithURL(*target, QUrl::fromLocalFile(png));
    target->delegate()->imageViewUpdatedResourceWithURL(*target, QUrl::fromLocalFile(folder.filePath("gone.png")));
    EXPECT_EQ(controller_.messages, (Messages{"icon @2x 3x3@2", "icon @2x none"}));
}

TEST_F(SystemMakerContentTest, RowsAreBuiltByKind) {
    const auto& rows = view_->rootRowModels();
    ASSERT_EQ(rows.size(), 4u);
    const auto document = std::dynamic_pointer_cast<const KESystemMakerRowComponent>(view_->componentWithModel(rows[0], false));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->URL(), kFirstDocument);
    const auto component =
        std::dynamic_pointer_cast<const KESystemMakerComponentRowComponent>(view_->componentWithModel(rows[1], true));
    ASSERT_TRUE(component);
    EXPECT_EQ(component->identifier(), 10u);
    EXPECT_EQ(view_->componentWithModel(nullptr, false), nullptr);
}

TEST_F(SystemMakerContentTest, ClicksInRowsSendOneMessageEach) {
    const struct {
        const char* what;
        std::size_t row;
        Messages expected;
    } cases[] = {
        {"arrow of an expanded document", 0, {"expand " + kFirstDocument.string()}},
        {"arrow of a collapsed document", 3, {"expand " + kSecondDocument.string()}},
        {"check box of a valid component", 1, {"export 10"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        controller_.messages.clear();
        if (auto* arrow = viewInRow<KEDisclosureArrowView>(c.row)) {
            // Through the window, as the platform delivers it: the arrow's click recognizer sees the press
            // and the release.
            QTest::mouseClick(controller_.windowHandle(), Qt::LeftButton, {},
                              arrow->mapTo(&controller_, arrow->rect().center()));
        } else if (auto* check = viewInRow<QCheckBox>(c.row)) {
            QTest::mouseClick(check, Qt::LeftButton);
        } else {
            ADD_FAILURE() << "nothing to click";
        }
        EXPECT_EQ(controller_.messages, c.expected);
    }
}

TEST_F(SystemMakerContentTest, ArrowsAndCheckBoxesShowTheRowsTheyWereBuiltWith) {
    auto* open = viewInRow<KEDisclosureArrowView>(0);
    auto* closed = viewInRow<KEDisclosureArrowView>(3);
    ASSERT_NE(open, nullptr);
    ASSERT_NE(closed, nullptr);
    EXPECT_DOUBLE_EQ(open->angle(), M_PI);
    EXPECT_DOUBLE_EQ(closed->angle(), 3 * M_PI / 2);

    auto* exported = viewInRow<QCheckBox>(1);
    auto* invalid = viewInRow<QCheckBox>(2);
    ASSERT_NE(exported, nullptr);
    ASSERT_NE(invalid, nullptr);
    EXPECT_TRUE(exported->isChecked());
    EXPECT_TRUE(exported->isEnabled());
    EXPECT_FALSE(invalid->isChecked());
    EXPECT_FALSE(invalid->isEnabled());
}

TEST_F(SystemMakerContentTest, RowTextsAndColoursFollowValidityAndSelection) {
    view_->setSelectedMakerDocumentIndex(1);
    update();
    const QWColor white{1, 1, 1, 1};
    const auto texts = [&](std::size_t row) {
        std::vector<std::string> result;
        for (const QWMTextLabelView* label : labelsInRow(row)) {
            result.push_back(label->attrs().text.value_or(""));
        }
        return result;
    };
    EXPECT_EQ(texts(0), (std::vector<std::string>{"Buttons"}));
    EXPECT_EQ(texts(3), (std::vector<std::string>{"Cards.v2"}));
    EXPECT_EQ(texts(1), (std::vector<std::string>{"Primary Button", "com.example.kit.primary", "iOS"}));
    EXPECT_EQ(texts(2), (std::vector<std::string>{"Loose Group", "This component needs to be added to the system", ""}));
    for (const QWMTextLabelView* label : labelsInRow(1)) {
        EXPECT_EQ(label->attrs().color, std::optional<QWColor>(white)) << label->attrs().text.value_or("");
    }
    for (const QWMTextLabelView* label : labelsInRow(2)) {
        EXPECT_NE(label->attrs().color, std::optional<QWColor>(white)) << label->attrs().text.value_or("");
    }
}

TEST_F(SystemMakerContentTest, ProposedSelectionsSelectARowOfEitherKindOrNothing) {
    const struct {
        std::set<std::size_t> proposed;
        std::uint64_t selected;
        bool removeEnabled;
    } cases[] = {
        {{0}, 0, true}, {{2}, 2, true}, {{3, 1}, 1, true}, {{}, KENotFound, false}, {{4}, KENotFound, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proposed.empty() ? -1 : static_cast<int>(*c.proposed.begin()));
        QWMTableView* list = table();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(view_->tableViewSelectionIndexesForProposedSelection(*list, c.proposed), c.proposed);
        EXPECT_EQ(view_->selectedMakerDocumentIndex(), c.selected);
        update();
        ASSERT_NE(button("removeMakerDocument"), nullptr);
        EXPECT_EQ(button("removeMakerDocument")->isEnabled(), c.removeEnabled);
    }
}

TEST_F(SystemMakerContentTest, AClickOnARowSelectsItAndTheBarButtonsSendAddAndRemove) {
    clickRow(2, QEvent::MouseButtonPress);
    EXPECT_EQ(view_->selectedMakerDocumentIndex(), 2u);
    update();
    ASSERT_NE(button("removeMakerDocument"), nullptr);
    ASSERT_NE(button("addMakerDocument"), nullptr);
    button("removeMakerDocument")->click();
    button("addMakerDocument")->click();
    EXPECT_EQ(controller_.messages, (Messages{"remove 2", "add"}));
}

TEST_F(SystemMakerContentTest, DoubleClickingADocumentAsksToEditItAndAComponentSendsNothing) {
    const struct {
        std::size_t row;
        Messages expected;
    } cases[] = {{0, {"edit " + kFirstDocument.string()}}, {1, {}}, {2, {}}, {3, {"edit " + kSecondDocument.string()}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        controller_.messages.clear();
        clickRow(c.row, QEvent::MouseButtonPress);
        clickRow(c.row, QEvent::MouseButtonDblClick);
        EXPECT_EQ(controller_.messages, c.expected);
        update();
    }
}

TEST_F(SystemMakerContentTest, NewRowsKeepTheSelectedPositionUnlessThereAreNone) {
    view_->setSelectedMakerDocumentIndex(3);
    view_->setRootRowModels({makerRows()[0]});
    EXPECT_EQ(view_->selectedMakerDocumentIndex(), 3u);
    view_->setRootRowModels({});
    EXPECT_EQ(view_->selectedMakerDocumentIndex(), KENotFound);
    update();
    EXPECT_FALSE(button("removeMakerDocument")->isEnabled());
}

TEST_F(SystemMakerContentTest, InputsRebuildOnlyForOtherObjectsOrValues) {
    const auto rebuilt = [&](const std::function<void()>& change) {
        update();
        const QWComponentRef before = view_->currentComponent();
        change();
        update();
        return view_->currentComponent() != before;
    };
    const KESystemMakerModelRef model = view_->model();
    const std::vector<KESystemRowRef> rows = view_->rootRowModels();
    const struct {
        const char* what;
        std::function<void()> change;
        bool rebuilds;
    } cases[] = {
        {"the same model", [&] { view_->setModel(model); }, false},
        {"an equal model", [&] { view_->setModel(makerModel()); }, true},
        {"the same rows", [&] { view_->setRootRowModels(rows); }, false},
        {"equal rows", [&] { view_->setRootRowModels(makerRows()); }, true},
        {"the same editing field", [&] { view_->setEditingIdentifier(view_->editingIdentifier()); }, false},
        {"another editing field", [&] { view_->setEditingIdentifier("version"); }, true},
        {"the same selection", [&] { view_->setSelectedMakerDocumentIndex(view_->selectedMakerDocumentIndex()); }, false},
        {"another selection", [&] { view_->setSelectedMakerDocumentIndex(1); }, true},
        {"the same updating flag", [&] { view_->setUpdatingComponentsFromMakerDocs(false); }, false},
        {"updating", [&] { view_->setUpdatingComponentsFromMakerDocs(true); }, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rebuilt(c.change), c.rebuilds) << c.what;
    }
}

TEST_F(SystemMakerContentTest, TheSpinnerShowsOnlyWhileTheDocumentsLoad) {
    EXPECT_EQ(viewBelow<KESpinnerView>(view_), nullptr);
    view_->setUpdatingComponentsFromMakerDocs(true);
    update();
    auto* spinner = viewBelow<KESpinnerView>(view_);
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isAnimating());
    view_->setUpdatingComponentsFromMakerDocs(false);
    update();
    spinner = viewBelow<KESpinnerView>(view_);
    EXPECT_TRUE(spinner == nullptr || !spinner->isVisible());
}

TEST_F(SystemMakerContentTest, TheBarCountsTheModelsExportedComponents) {
    const struct {
        std::uint64_t exported;
        const char* text;
    } cases[] = {{0, "Exporting 0 components"}, {1, "Exporting 1 component"}, {2, "Exporting 2 components"}};
    for (const auto& c : cases) {
        view_->setModel(makerModel(c.exported));
        update();
        bool found = false;
        for (const QWMTextLabelView* label : viewsBelow<QWMTextLabelView>(view_)) {
            found = found || (label->isVisible() && label->attrs().text == std::optional<std::string>(c.text));
        }
        EXPECT_TRUE(found) << c.text;
    }
}

TEST_F(SystemMakerContentTest, TwoMakerWindowsEachReachTheirOwnController) {
    // The second window's controller is not a widget around its view but the view's next responder.
    RecordingController other;
    QWidget window;
    window.resize(1024, 768);
    auto* second = new KESystemMakerContentHostView(&window);
    second->setNextResponder(&other);
    second->setGeometry(0, 0, 1024, 768);
    second->setModel(makerModel());
    second->forceComponentUpdateIfNeeded();
    const KETextFieldDelegate* name = fieldOf(*second, "name");
    ASSERT_NE(name, nullptr);
    name->controlTextDidChange("Other");
    EXPECT_EQ(other.messages, (Messages{"begin name", "name Other"}));
    EXPECT_TRUE(controller_.messages.empty());
}

TEST(SystemMakerDocumentList, DocumentNamesLoseOnlyTheirLastExtension) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {{"/a/Buttons.kelvo", "Buttons"}, {"/a/Buttons", "Buttons"}, {"/a/my.kit.kelvo", "my.kit"},
                 {"relative/Doc.kelvo", "Doc"}};
    for (const auto& c : cases) {
        EXPECT_EQ(KESystemMakerDocumentDisplayName(c.path), c.name) << c.path;
    }
}

} // namespace
