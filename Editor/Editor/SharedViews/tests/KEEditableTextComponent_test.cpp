// The editable text component: its layout (measured text, empty for no text, finite boxes, insets by
// alignment), the attribute merge in which the caller's attributes win, text changes and editing commands
// up the responder chain, and focus requests after rebuilds.

#include "SharedViews/KEEditableLabelButton.h"
#include "SharedViews/KEEditableTextComponent.h"
#include "SharedViews/KEFirstResponder.h"

#include "Quiltwork/build_component.h"
#include "Quiltwork/mount.h"
#include "Quiltwork/qt_values.h"
#include "Quiltwork/stack_layout_component.h"

#include "letterset_test_fonts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>

#include <cmath>
#include <limits>

using namespace kelvo::quiltwork;

namespace {

class FieldOwnerActions {
  public:
    virtual ~FieldOwnerActions() = default;
    virtual void textChanged(const QWComponent& sender, const std::string& text) = 0;
    virtual bool doCommand(const QWComponent& sender, KETextCommand command) = 0;
};

class Owner : public QWidget, public FieldOwnerActions {
  public:
    void textChanged(const QWComponent& sender, const std::string& text) override {
        const auto* field = dynamic_cast<const KEEditableTextComponent*>(&sender);
        texts.push_back(field != nullptr ? field->identifier().value_or("?") + ":" + text : text);
    }
    bool doCommand(const QWComponent&, KETextCommand command) override {
        commands.push_back(command);
        return command == KETextCommand::insertNewline;
    }
    std::vector<std::string> texts;
    std::vector<KETextCommand> commands;
};

struct FieldOptions {
    std::optional<std::string> text = "Title";
    QWTextAlignment alignment = QWTextAlignment::Left;
    QWViewAttributeValueMap viewAttributes{};
    bool becomeFirstResponder = false;
    bool withHandlers = true;
    std::optional<std::string> identifier = "name";
};

std::shared_ptr<const KEEditableTextComponent> field(const FieldOptions& options = {}) {
    QWMTextLabelComponentAttrs attrs;
    attrs.text = options.text;
    attrs.font = QWFont::systemFont(13);
    attrs.alignment = options.alignment;
    attrs.color = QWColor{0.2, 0.2, 0.2, 1};
    return KEEditableTextComponent::newWithTextAttributes(
        attrs, options.viewAttributes, {}, options.identifier, true, true, options.becomeFirstResponder, false,
        options.withHandlers ? KETextChangedAction::of<&FieldOwnerActions::textChanged>() : KETextChangedAction(),
        options.withHandlers ? KETextCommandHandler::of<&FieldOwnerActions::doCommand>() : KETextCommandHandler(), {});
}

class EditableTextComponentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kelvo::letterset::testing::useTestFonts();
        root_.resize(300, 100);
        other_ = new QWidget(&root_);
        other_->setFocusPolicy(Qt::StrongFocus);
        root_.show();
    }
    void TearDown() override {
        QWUnmountComponents(mounted_);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    KEEditableLabelButton* show(const std::function<QWComponentRef()>& builder) {
        const QWBuildComponentResult built = QWBuildComponent(scopeRoot_, {}, builder);
        scopeRoot_ = built.scopeRoot;
        const QWSize size{static_cast<double>(root_.width()), static_cast<double>(root_.height())};
        const QWComponentLayout layout = built.component->layoutThatFits(QWSizeRange::make({}, size), size);
        mounted_ = QWMountComponentLayout(layout, &root_, mounted_, nullptr);
        return root_.findChild<KEEditableLabelButton*>();
    }

    Owner root_;
    QWidget* other_ = nullptr;
    QWComponentScopeRootRef scopeRoot_ = QWComponentScopeRoot::rootWithListener(nullptr);
    QWMountedComponents mounted_;
};

TEST_F(EditableTextComponentTest, LayoutMeasuresTheTextWithInsetsByAlignment) {
    const auto range = QWSizeRange::make({10, 0}, {kQWInfinity, kQWInfinity});
    const QWComponentLayout left = field()->layoutThatFits(range, {300, 100});
    EXPECT_GT(left.size().width, 10);
    EXPECT_EQ(left.size().width, std::ceil(left.size().width));
    EXPECT_GT(left.size().height, 0);
    EXPECT_TRUE(std::isfinite(left.size().width) && std::isfinite(left.size().height));
    EXPECT_EQ(left.insets(), (QWEdgeInsets{0, -2, 0, -2}));
    const QWComponentLayout centred = field({.alignment = QWTextAlignment::Center})->layoutThatFits(range, {300, 100});
    EXPECT_EQ(centred.insets(), (QWEdgeInsets{0, -4, 0, -4}));
    const QWComponentLayout empty = field({.text = std::nullopt})->layoutThatFits(range, {300, 100});
    EXPECT_EQ(empty.size(), (QWSize{10, 0}));
}

TEST_F(EditableTextComponentTest, TheCallersAttributesWinOverTheBuiltOnes) {
    QWViewAttributeValueMap mine;
    mine.set(QWViewAttribute("setFont:"), QWFont::systemFont(30));
    mine.set(QWViewAttribute("setStringValue:"), std::string("Caller"));
    const auto component = field({.viewAttributes = mine});
    const auto& attributes = component->viewConfiguration().attributes;
    EXPECT_EQ(std::get<QWFont>(*attributes.find("setFont:")).pointSize, 30);
    EXPECT_EQ(std::get<std::string>(*attributes.find("setStringValue:")), "Caller");
    EXPECT_EQ(std::get<bool>(*attributes.find("setBezeled:")), false);
    EXPECT_TRUE(attributes.contains("QWComponentDelegateAttribute:setDelegate:"));
    EXPECT_EQ(attributes.size(), 15u);
    KEEditableLabelButton* label = show([&] { return component; });
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Caller");
    EXPECT_EQ(label->foregroundColor(), QWQtColor(QWColor{0.2, 0.2, 0.2, 1}));
    // The layout still measures the text attributes' font.
    EXPECT_LT(component->layoutThatFits(QWSizeRange{}, {300, 100}).size().height, 30);
}

TEST_F(EditableTextComponentTest, TypingAndCommandsReachTheOwnerUpTheChain) {
    KEEditableLabelButton* label = show([] { return field(); });
    ASSERT_NE(label, nullptr);
    label->setFocus();
    QKeyEvent typeA(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(label, &typeA);
    EXPECT_EQ(root_.texts, (std::vector<std::string>{"name:Titlea"}));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(label, &enter);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(label, &left);
    EXPECT_EQ(root_.commands, (std::vector<KETextCommand>{KETextCommand::insertNewline, KETextCommand::moveLeft}));
    // The handler declined the arrow, so the field moved its cursor itself.
    EXPECT_EQ(label->cursorPosition(), label->text().size() - 1);
}

TEST_F(EditableTextComponentTest, WithoutAHandlerCommandsAreTheFieldsOwn) {
    const auto component = field({.withHandlers = false});
    KEEditableLabelButton* label = show([&] { return component; });
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(component->controlDoCommand(KETextCommand::insertNewline));
    component->controlTextDidChange("x"); // no action: logged and dropped
    EXPECT_TRUE(root_.texts.empty());
}

TEST_F(EditableTextComponentTest, FocusIsRequestedAfterRebuildsOnlyWhenLost) {
    KEEditableLabelButton* label = show([] { return field({.becomeFirstResponder = true}); });
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(ke_isFirstResponder(label));
    label->setSelection(0, 2);
    show([] { return field({.text = "Title", .becomeFirstResponder = true}); });
    // Still focused: not asked again, so the selection stays.
    EXPECT_EQ(label->selectionLength(), 2);
    other_->setFocus();
    show([] { return field({.becomeFirstResponder = true}); });
    EXPECT_TRUE(ke_isFirstResponder(label));
    other_->setFocus();
    show([] { return field({.becomeFirstResponder = false}); });
    EXPECT_FALSE(ke_isFirstResponder(label));
}

} // namespace

namespace {

// A name as a layer row lays it out: the field at its own width, allowed to shrink, beside a spacer that
// takes the rest of the row.
QWComponentRef nameInRow(const std::string& name) {
    QWMTextLabelComponentAttrs attrs;
    attrs.text = name;
    attrs.font = QWFont::systemFont(12);
    attrs.lineBreakMode = QWLineBreakMode::TruncatingTail;
    const auto field = KEEditableTextComponent::newWithTextAttributes(attrs, {}, {}, std::string("title"),
                                                                      true, false, false, false, {}, {}, {});
    return QWStackLayoutComponent::newWithView(
        {}, {},
        {QWStackLayoutDirection::Horizontal, 0, QWStackLayoutJustifyContent::Start,
         QWStackLayoutAlignItems::Start},
        {{.component = field, .flexShrink = true},
         {.component = QWComponent::newWithView({}, {}), .flexGrow = true}});
}

// The field is as wide as its text measures: a name that has the room reads whole, one squeezed by its row
// reads from its start.
TEST_F(EditableTextComponentTest, ANameReadsWholeWhenItsRowHasRoomForIt) {
    struct Case {
        std::string name;
        double rowWidth;
        bool whole;
    };
    const Case cases[] = {
        {"Title", 300, true},  {"Centred", 300, true},     {"Rectangle", 300, true},
        {"Stripe", 300, true}, {"Circle mask", 300, true}, {"Bottom right", 300, true},
        {"W", 300, true},      {"Rectangle", 40, false},   {"Circle mask", 45, false},
    };
    const QString ellipsis(QChar(0x2026));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " in " + std::to_string(c.rowWidth));
        root_.resize(static_cast<int>(c.rowWidth), 100);
        KEEditableLabelButton* label = show([&] { return nameInRow(c.name); });
        ASSERT_TRUE(label);
        const QString name = QString::fromStdString(c.name);
        if (c.whole) {
            EXPECT_EQ(label->visibleText(), name);
        } else {
            EXPECT_TRUE(label->visibleText().endsWith(ellipsis)) << label->visibleText().toStdString();
            EXPECT_TRUE(name.startsWith(label->visibleText().chopped(1)))
                << label->visibleText().toStdString();
        }
    }
}

// What shows is the whole name: the field at its own width paints its line as a wider one does.
TEST_F(EditableTextComponentTest, ANameAtItsOwnWidthPaintsAsInAWiderField) {
    for (const std::string name : {"Centred", "Stripe"}) {
        SCOPED_TRACE(name);
        KEEditableLabelButton* label = show([&] { return nameInRow(name); });
        ASSERT_TRUE(label);
        const QImage own = label->grab().toImage();
        label = show([&] { return nameInRow(name + "    "); });
        const QImage wider = label->grab().toImage();
        ASSERT_GT(wider.width(), own.width());
        // Up to the end of the text's line; the field's edge beyond it differs.
        const QRect line(0, 0, own.width() - 2, own.height());
        EXPECT_EQ(own.copy(line), wider.copy(line));
    }
}

} // namespace
