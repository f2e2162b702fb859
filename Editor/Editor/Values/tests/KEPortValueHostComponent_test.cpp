// The port value host: which ports show a value and with which editor class, what the host reads from the
// component context (focus, live values, drag target, the static marker), and its controller: observing the
// port, remounting the live editor in the host view's layout pass, keeping the same widgets (focus, caret,
// selection) across live values, and the editor's actions crossing into the surface.

#include "Values/KEPortValueComponentResponder.h"
#include "Values/KEPortValueHostComponent.h"

#include "GraphCore/KEGraphProps.h"
#include "SharedViews/KEEditableLabelButton.h"
#include "SharedViews/KEEditableTextComponent.h"

#include "KEStandInValueEditors.h"

#include "Outcome/KEFault.h"
#include "Outcome/KELog.h"
#include "Quiltwork/build_component.h"
#include "Quiltwork/component_context.h"
#include "Quiltwork/mount.h"
#include "Quiltwork/stock_views.h"
#include "Quiltwork/text_label_component.h"

#include "letterset_test_fonts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

using namespace kelvo::quiltwork;

namespace {

constexpr std::uint64_t kPatch = 77;

KEPortModelRef makePort(std::uint64_t identifier, KEValueType type, KEValueSubtype subtype = 0,
                        KEValueRef defaultValue = nullptr, KEPortEditorDataRef editorData = nullptr) {
    return KEPortModel::modelWithName(
        "port", identifier, 0, KETypeInfo::typeInfoWithType(type, subtype),
        defaultValue ? defaultValue : KEValue::defaultValueWithType(type, subtype), std::move(editorData));
}

// The surface: receives the editors' actions at the end of the responder chain.
class Surface : public QWidget, public KEPortValueComponentResponder {
  public:
    void valueDidBeginEditing(const QWComponent*, std::uint64_t patch, std::uint64_t port) override {
        log.push_back("begin " + std::to_string(patch) + "/" + std::to_string(port));
    }
    void valueDidBeginEditingSubport(const QWComponent*, std::uint64_t, std::uint64_t port,
                                     std::uint64_t subport) override {
        log.push_back("begin " + std::to_string(port) + "." + std::to_string(subport));
    }
    void valueShouldEndEditing(const QWComponent*, std::uint64_t patch, std::uint64_t port) override {
        log.push_back("end " + std::to_string(patch) + "/" + std::to_string(port));
    }
    void valueShouldSelectNextPortInDirection(const QWComponent*, bool forward, std::uint64_t,
                                              std::uint64_t) override {
        log.push_back(forward ? "next" : "previous");
    }
    void valueDidBeginScrubbing(const QWComponent*, std::uint64_t, std::uint64_t) override {
        log.push_back("scrub");
    }
    void valueDidEndScrubbing(const QWComponent*, std::uint64_t, std::uint64_t) override {
        log.push_back("unscrub");
    }
    void valueComponentChanged(const QWComponent*, const KEValueRef& value, std::uint64_t,
                               std::uint64_t port) override {
        log.push_back("value " + std::to_string(port) + " " + (value ? value->stringValue() : "none"));
        sent.push_back(value);
    }
    void valueDidTapLabel(const QWComponent*, std::uint64_t, std::uint64_t, std::int64_t index) override {
        log.push_back("label " + std::to_string(index));
    }
    void valueComponentChangedComponent(const QWComponent*, double, const KEValueRef&, std::uint64_t,
                                        std::uint64_t, std::uint64_t index) override {
        log.push_back("component " + std::to_string(index));
    }

    std::vector<std::string> log;
    std::vector<KEValueRef> sent;
};

std::string floatText(const KEValueRef& value) {
    return value
               ? KEValueFormatter::stringFromValue(*value, *KETypeInfo::typeInfoWithType(KEValueType::Float))
               : "";
}

// An editor whose shape follows the value: a field for a number of 0 or more, a plain label for a negative
// one. A number of the same sign is shown in place; the other sign needs a new editor.
class SignEditor final : public KEPortValueDynamicComponent {
  public:
    static std::shared_ptr<KEPortValueDynamicComponent> make(const KEPortValueEditorArguments& arguments) {
        const bool negative = arguments.value && arguments.value->floatValue() < 0;
        QWMTextLabelComponentAttrs attrs;
        attrs.text = floatText(arguments.value);
        QWComponentRef content =
            negative ? QWComponentRef(QWMTextLabelComponent::newWithTextAttributes(attrs, {}, {}))
                     : QWComponentRef(KEEditableTextComponent::newWithTextAttributes(
                           attrs, {}, {}, std::string("text"), true, false, false, false, {}, {}, {}));
        return newWithComponent<SignEditor>(std::move(content), negative);
    }

    SignEditor(QWComponentViewConfiguration view, QWComponentRef content, bool negative)
        : KEPortValueDynamicComponent(std::move(view), std::move(content)), negative_(negative) {}

  protected:
    bool applyLiveValueInPlace(const KEValueRef& value) const override {
        const auto field = std::dynamic_pointer_cast<const KEEditableTextComponent>(component());
        return !negative_ && value && value->floatValue() >= 0 && field &&
               field->showTextInPlace(floatText(value));
    }

  private:
    bool negative_;
};

class HostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kelvo::letterset::testing::useTestFonts();
        KEInstallStandInValueEditors();
        surface_.resize(400, 200);
        surface_.show();
    }
    void TearDown() override {
        QWUnmountComponents(mounted_);
        KEUninstallValueEditors();
    }

    // Builds the surface's tree: a column of hosts for `ports` under the context the surface gives.
    std::vector<std::shared_ptr<const KEPortValueHostComponent>>
    build(const std::vector<KEPortModelRef>& ports, const std::vector<std::uint64_t>& scopeIdentifiers = {}) {
        std::vector<std::shared_ptr<const KEPortValueHostComponent>> hosts;
        const QWBuildComponentResult result = QWBuildComponent(root_, {}, [&]() -> QWComponentRef {
            QWComponentContext<const KEGraphProps> props(props_);
            QWComponentContext<KEPortValuesManager> manager(manager_);
            QWComponentContext<KEValueFormatter> formatter(formatter_);
            QWComponentContext<KEPortValueStaticMarker> marker(marker_);
            for (std::size_t i = 0; i < ports.size(); ++i) {
                QWComponentContext<const KEComponentIndexPath> path(KEComponentIndexPath::pathWithResponder(
                    responder_, kPatch, ports[i]->identifier(), true));
                const std::uint64_t identifier =
                    i < scopeIdentifiers.size() ? scopeIdentifiers[i] : ports[i]->identifier();
                hosts.push_back(KEPortValueHostComponent::newWithPort(
                    ports[i], identifier, true, KEPortValueLocation::PatchNode, nullptr,
                    getStyling(false, true, KEPortValueLocation::PatchNode, KEPatchColorDefault).normal,
                    component_, {}));
            }
            return QWComponentRef(new Column(hosts));
        });
        root_ = result.scopeRoot;
        tree_ = result.component;
        return hosts;
    }

    // Lays the tree out and mounts it into the surface, then runs the hosts' layout passes.
    void mount() {
        const QWComponentLayout layout = tree_->layoutThatFits(QWSizeRange::exact({400, 200}), {400, 200});
        mounted_ = QWMountComponentLayout(layout, &surface_, mounted_, nullptr);
        layoutHosts();
    }
    void unmount() {
        QWUnmountComponents(mounted_);
        mounted_.clear();
    }
    void layoutHosts() {
        for (const QWComponentRef& component : mounted_) {
            if (auto* view = dynamic_cast<KEView*>(component->viewContext().view)) {
                view->layoutIfNeeded();
            }
        }
    }

    static KEEditableLabelButton* fieldOf(const KEPortValueHostComponent& host) {
        QWidget* view = host.viewContext().view;
        return view != nullptr ? view->findChild<KEEditableLabelButton*>() : nullptr;
    }
    static std::shared_ptr<const KEStandInValueComponent> editorOf(const KEPortValueHostComponent& host) {
        KEPortValueHostComponentController* controller = host.hostController();
        return controller
                   ? std::dynamic_pointer_cast<const KEStandInValueComponent>(controller->valueComponent())
                   : nullptr;
    }

    // Stacks its children top to bottom, 30 points each.
    class Column : public QWComponent {
      public:
        explicit Column(std::vector<std::shared_ptr<const KEPortValueHostComponent>> hosts)
            : QWComponent({}, {}), hosts_(std::move(hosts)) {}
        using QWComponent::computeLayoutThatFits;
        QWComponentLayout computeLayoutThatFits(const QWSizeRange& range) const override {
            std::vector<QWComponentLayoutChild> children;
            double y = 0;
            for (const auto& host : hosts_) {
                if (host) {
                    children.push_back(
                        {{0, y}, host->layoutThatFits(QWSizeRange::exact({120, 24}), {400, 200})});
                    y += 30;
                }
            }
            return QWComponentLayout(self(), range.max, std::move(children));
        }

      private:
        std::vector<std::shared_ptr<const KEPortValueHostComponent>> hosts_;
    };

    Surface surface_;
    QWComponentScopeRootRef root_;
    QWComponentRef tree_;
    QWMountedComponents mounted_;
    std::shared_ptr<KEPortValuesManager> manager_ = std::make_shared<KEPortValuesManager>();
    KEValueFormatterRef formatter_ = std::make_shared<KEValueFormatter>();
    KEGraphPropsRef props_ = KEValueHostProps(nullptr, {}, {}, nullptr);
    std::shared_ptr<KEPortValueStaticMarker> marker_;
    KEEditorResponder responder_ = KEEditorResponder::Graph;
    std::uint64_t component_ = KENotFound;
};

TEST(KEPortValueEditorChoice, EditorClassByTypeAndSubtype) {
    using K = KEPortValueEditorKind;
    const struct {
        KEValueType type;
        KEValueSubtype subtype;
        std::optional<K> kind;
    } cases[] = {
        {KEValueType::Vec4, 0, K::Color},
        {KEValueType::Vec4, 4, K::Color},
        {KEValueType::Vec4, 5, K::Color}, // a Vec4 is always a colour
        {KEValueType::Vec3, 4, K::Color},
        {KEValueType::String, 1, K::Font},
        {KEValueType::Vec2, 5, K::Anchor},
        {KEValueType::Vec3, 5, K::Anchor},
        {KEValueType::Vec2, 0, K::Vec},
        {KEValueType::Vec2, 2, K::Vec},
        {KEValueType::Vec3, 1, K::Vec},
        {KEValueType::Image, 0, K::Media},
        {KEValueType::Video, 0, K::Media},
        {KEValueType::Bool, 1, K::Pulse},
        {KEValueType::Bool, 0, K::Checkmark},
        {KEValueType::Bool, 7, K::Checkmark},
        {KEValueType::Integer, 2, K::Enum},
        {KEValueType::Integer, 0, K::TextField},
        {KEValueType::Integer, 1, K::TextField},
        {KEValueType::Unstructured, 1, K::LayerID},
        {KEValueType::Unstructured, 0, std::nullopt},
        {KEValueType::Float, 0, K::TextField},
        {KEValueType::Float, 7, K::TextField},
        {KEValueType::String, 0, K::TextField},
        {KEValueType::Mat4, 0, std::nullopt},
        {KEValueType::Sound, 0, std::nullopt},
        {KEValueType::Model, 0, std::nullopt},
        {KEValueType::Path, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        const KEPortValueEditorClass* chosen =
            KEPortValueHostComponent::componentClassToRenderPort(*makePort(1, c.type, c.subtype));
        if (!c.kind) {
            EXPECT_EQ(chosen, nullptr) << int(c.type) << "/" << int(c.subtype);
            continue;
        }
        ASSERT_NE(chosen, nullptr) << int(c.type) << "/" << int(c.subtype);
        EXPECT_EQ(chosen->kind, *c.kind) << int(c.type) << "/" << int(c.subtype) << " got " << chosen->name;
    }
    // The text field alone would take these: the order decides.
    EXPECT_TRUE(KEPortValueEditorClassOfKind(K::TextField).canDisplayPort(*makePort(1, KEValueType::Bool)));
    EXPECT_EQ(KEPortValueEditorClassOfKind(K::Color).name, "KEColorValueComponent");
}

TEST_F(HostTest, PortsWithoutAValueOrAnEditorGetNoHost) {
    const auto hidden =
        KEPortEditorData::editorDataWithHidden(false, true, std::nullopt, std::nullopt, false, 0);
    const auto hosts =
        build({makePort(1, KEValueType::Float, 0, nullptr, hidden), makePort(2, KEValueType::Mat4),
               makePort(3, KEValueType::Sound), makePort(4, KEValueType::Path),
               makePort(0, KEValueType::Float), makePort(5, KEValueType::Float)});
    EXPECT_EQ(hosts[0], nullptr);
    EXPECT_EQ(hosts[1], nullptr);
    EXPECT_EQ(hosts[2], nullptr);
    EXPECT_EQ(hosts[3], nullptr);
    EXPECT_EQ(hosts[4], nullptr); // identifier 0
    ASSERT_NE(hosts[5], nullptr);
    EXPECT_EQ(KEPortValueHostComponent::newWithPort(nullptr, 1, true, KEPortValueLocation::PatchNode, nullptr,
                                                    {}, KENotFound, {}),
              nullptr);
    // Without a constructor for its class, a port shows nothing either.
    KEUninstallValueEditors();
    EXPECT_EQ(build({makePort(5, KEValueType::Float)})[0], nullptr);
}

TEST_F(HostTest, EditingFollowsTheFocusOfTheSameResponderUnlessStatic) {
    const KEPortModelRef port = makePort(5, KEValueType::Vec2);
    const auto focusOn = [](KEEditorResponder responder, std::uint64_t selectedPort, std::uint64_t subport) {
        return KEEditorFocus::focusWithResponder(responder, KEEditorFocusTarget::PortValue, {kPatch},
                                                 selectedPort, subport);
    };
    props_ = KEValueHostProps(focusOn(KEEditorResponder::Graph, 5, 1), {}, {}, nullptr);
    auto host = build({port})[0];
    EXPECT_TRUE(host->editing());
    EXPECT_EQ(host->editingSubport(), 1u);
    EXPECT_TRUE(host->initialValueComponent()->editing());

    props_ = KEValueHostProps(focusOn(KEEditorResponder::LayerHierarchy, 5, 1), {}, {}, nullptr);
    EXPECT_FALSE(build({port})[0]->editing());
    props_ = KEValueHostProps(focusOn(KEEditorResponder::Graph, 6, KENotFound), {}, {}, nullptr);
    EXPECT_FALSE(build({port})[0]->editing());

    props_ = KEValueHostProps(focusOn(KEEditorResponder::Graph, 5, 1), {}, {}, nullptr);
    marker_ = KEPortValueStaticMarker::marker();
    host = build({port})[0];
    EXPECT_FALSE(host->editing());
    EXPECT_EQ(host->editingSubport(), KENotFound);
}

TEST_F(HostTest, TheValueAndTheDragTargetComeFromTheProps) {
    const KEPortModelRef port = makePort(5, KEValueType::Float, 0, KEValue::valueWithFloat(7));
    auto host = build({port})[0];
    EXPECT_EQ(host->initialValueComponent()->value()->floatValue(), 7); // the default
    EXPECT_EQ(host->connectionDragIndex(), KENotFound);

    props_ = KEValueHostProps(
        nullptr, {{5, KEValue::valueWithFloat(2.5)}}, {},
        KEConnectionDraggingTarget::targetWithResponder(KEEditorResponder::Graph, 6, kPatch, 1));
    host = build({port})[0];
    EXPECT_EQ(host->initialValueComponent()->value()->floatValue(), 2.5);
    EXPECT_EQ(host->connectionDragIndex(), KENotFound); // a drag over another port

    props_ = KEValueHostProps(
        nullptr, {}, {},
        KEConnectionDraggingTarget::targetWithResponder(KEEditorResponder::Graph, 5, kPatch, 1));
    host = build({port})[0];
    EXPECT_EQ(host->connectionDragIndex(), 1u);
    EXPECT_EQ(host->initialValueComponent()->connectionDragIndex(), 1u);
    EXPECT_EQ(host->initialValueComponent()->path()->port(), 5u);
    EXPECT_EQ(host->initialValueComponent()->valueFormatter(), formatter_);
    EXPECT_TRUE(host->canHaveFocus());
}

TEST_F(HostTest, AComponentHostShowsOneNumberOfAPlainVectorAndTheWholeColour) {
    component_ = 1;
    const auto focus = KEEditorFocus::focusWithResponder(KEEditorResponder::Graph,
                                                         KEEditorFocusTarget::PortValue, {kPatch}, 5, 1);
    props_ = KEValueHostProps(focus, {{5, KEValue::valueWithFloatVec3({1, 2, 3})}}, {}, nullptr);
    auto host = build({makePort(5, KEValueType::Vec3)})[0];
    auto editor = std::dynamic_pointer_cast<const KEStandInValueComponent>(host->initialValueComponent());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->value()->type(), KEValueType::Float);
    EXPECT_EQ(editor->value()->floatValue(), 2);
    EXPECT_TRUE(editor->editing());

    component_ = 2; // another component of the same port is not the one being edited
    host = build({makePort(5, KEValueType::Vec3)})[0];
    EXPECT_FALSE(host->initialValueComponent()->editing());
    EXPECT_EQ(host->initialValueComponent()->value()->floatValue(), 3);

    // A colour ignores the component and shows the whole colour.
    host = build({makePort(5, KEValueType::Vec3, KEFloatSubtype::Color)})[0];
    editor = std::dynamic_pointer_cast<const KEStandInValueComponent>(host->initialValueComponent());
    EXPECT_EQ(editor->kind(), KEPortValueEditorKind::Color);
    EXPECT_EQ(editor->value()->type(), KEValueType::Vec3);
}

TEST_F(HostTest, TheControllerObservesThePortAndRemountsForNewLiveValues) {
    auto host = build({makePort(5, KEValueType::Float)})[0];
    mount();
    KEPortValueHostComponentController* controller = host->hostController();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->observingIdentifier(), 5u);
    EXPECT_EQ(manager_->observedPorts(), std::set<std::uint64_t>{5});
    EXPECT_EQ(editorOf(*host)->text(), "0");
    ASSERT_NE(fieldOf(*host), nullptr);
    EXPECT_EQ(fieldOf(*host)->text(), "0");

    manager_->updateWithPortValues({{5, KEValue::valueWithFloat(2.5)}});
    EXPECT_TRUE(controller->needsValueRemount());
    layoutHosts();
    EXPECT_FALSE(controller->needsValueRemount());
    EXPECT_EQ(fieldOf(*host)->text(), "2.5");

    // The very object shown asks for nothing; an equal value in a new object reuses the editor.
    const auto shown = controller->valueComponent();
    controller->setValue(controller->value(), 5);
    EXPECT_FALSE(controller->needsValueRemount());
    controller->setValue(KEValue::valueWithFloat(2.5), 5);
    EXPECT_TRUE(controller->needsValueRemount());
    layoutHosts();
    EXPECT_EQ(controller->valueComponent(), shown);

    // The port leaving the values shows its default; an update for another port is refused.
    manager_->updateWithPortValues({});
    layoutHosts();
    EXPECT_EQ(fieldOf(*host)->text(), "0");
    controller->setValue(KEValue::valueWithFloat(9), 6);
    EXPECT_FALSE(controller->needsValueRemount());
}

TEST_F(HostTest, ALiveValueOfTheSameShapeIsShownInPlaceByTheMountedEditor) {
    auto host = build({makePort(5, KEValueType::Float)})[0];
    mount();
    KEPortValueHostComponentController* controller = host->hostController();
    ASSERT_NE(controller, nullptr);
    const auto editor = editorOf(*host);
    KEEditableLabelButton* field = fieldOf(*host);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(field, nullptr);

    // No new editor: the mounted one shows the value in its field and stands for it.
    for (const double number : {2.5, 7.0, 0.0, 2.5}) {
        manager_->updateWithPortValues({{5, KEValue::valueWithFloat(number)}});
        layoutHosts();
        EXPECT_EQ(editorOf(*host), editor) << number;
        EXPECT_EQ(editor->value()->floatValue(), number);
        EXPECT_EQ(editor->text(), floatText(editor->value()));
        EXPECT_EQ(fieldOf(*host), field);
        EXPECT_EQ(field->text().toStdString(), floatText(editor->value()));
        // Nobody edits it: the label paints the value, the field lays out no text.
        EXPECT_TRUE(field->paintsOwnText()) << number;
    }

    // A rebuild with the value the first editor was built for makes a new editor: the first build's is
    // not reused, it stands for 2.5 now.
    manager_->updateWithPortValues({{5, KEValue::valueWithFloat(0)}});
    controller->setNeedsValueRemount();
    layoutHosts();
    EXPECT_NE(editorOf(*host), editor);
    EXPECT_EQ(editorOf(*host)->text(), "0");
    EXPECT_EQ(fieldOf(*host), field);
    EXPECT_EQ(field->text(), "0");
}

TEST_F(HostTest, TheSurfaceMountingTheSameHostAgainKeepsTheEditorShowingItsLiveValue) {
    auto host = build({makePort(5, KEValueType::Float)})[0];
    mount();
    manager_->updateWithPortValues({{5, KEValue::valueWithFloat(2.5)}});
    layoutHosts();
    const auto editor = editorOf(*host);
    KEPortValueHostComponentController* controller = host->hostController();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(controller, nullptr);
    const QWMountedComponents mountedEditor = controller->mountedComponents();

    // The surface mounts its tree again (a graph bringing other nodes into view): the very host is
    // remounted, and its editor, showing the live value in place, stays as it is.
    for (int pass = 0; pass < 3; ++pass) {
        mount();
        EXPECT_FALSE(controller->needsValueRemount()) << pass;
        EXPECT_EQ(editorOf(*host), editor) << pass;
        EXPECT_EQ(controller->mountedComponents(), mountedEditor) << pass;
        EXPECT_EQ(fieldOf(*host)->text(), "2.5") << pass;
    }

    // A host built again (focus, style, port) takes over the controller and builds its editor anew,
    // still showing the live value.
    host = build({makePort(5, KEValueType::Float)})[0];
    mount();
    EXPECT_EQ(host->hostController(), controller);
    EXPECT_NE(editorOf(*host), editor);
    EXPECT_EQ(fieldOf(*host)->text(), "2.5");
}

TEST_F(HostTest, AComponentHostShowsItsNumberOfANewVectorInPlace) {
    component_ = 1;
    props_ =
        KEValueHostProps(nullptr, {{5, KEValue::valueWithFloatVec3({1, 2, 3})}}, {}, nullptr);
    auto host = build({makePort(5, KEValueType::Vec3)})[0];
    mount();
    const auto editor = editorOf(*host);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(fieldOf(*host), nullptr);
    EXPECT_EQ(fieldOf(*host)->text(), "2");

    manager_->updateWithPortValues({{5, KEValue::valueWithFloatVec3({1, 5, 3})}});
    layoutHosts();
    EXPECT_EQ(editorOf(*host), editor);
    EXPECT_EQ(editor->value()->type(), KEValueType::Float);
    EXPECT_EQ(editor->value()->floatValue(), 5);
    EXPECT_EQ(fieldOf(*host)->text(), "5");
}

TEST_F(HostTest, ALiveValueNeedingAnotherShapeRemountsANewEditor) {
    KESetPortValueEditorConstructor(KEPortValueEditorKind::TextField, &SignEditor::make);
    props_ = KEValueHostProps(nullptr, {{5, KEValue::valueWithFloat(1)}}, {}, nullptr);
    auto host = build({makePort(5, KEValueType::Float)})[0];
    mount();
    KEPortValueHostComponentController* controller = host->hostController();
    ASSERT_NE(controller, nullptr);
    const auto first = controller->valueComponent();
    ASSERT_NE(std::dynamic_pointer_cast<const SignEditor>(first), nullptr);
    KEEditableLabelButton* field = fieldOf(*host);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "1");

    manager_->updateWithPortValues({{5, KEValue::valueWithFloat(2)}});
    layoutHosts();
    EXPECT_EQ(controller->valueComponent(), first);
    EXPECT_EQ(field->text(), "2");

    // A negative number shows a label instead of the field.
    manager_->updateWithPortValues({{5, KEValue::valueWithFloat(-1)}});
    layoutHosts();
    const auto second = controller->valueComponent();
    ASSERT_NE(second, first);
    const auto label = std::dynamic_pointer_cast<const QWMTextLabelComponent>(second->component());
    ASSERT_NE(label, nullptr);
    auto* labelView = dynamic_cast<QWMTextLabelView*>(label->viewContext().view);
    ASSERT_NE(labelView, nullptr);
    EXPECT_EQ(labelView->attrs().text, "-1");
    EXPECT_TRUE(field->isHidden());

    // Back to a field, with the current number.
    manager_->updateWithPortValues({{5, KEValue::valueWithFloat(3)}});
    layoutHosts();
    EXPECT_NE(controller->valueComponent(), second);
    ASSERT_NE(
        std::dynamic_pointer_cast<const KEEditableTextComponent>(controller->valueComponent()->component()),
        nullptr);
    auto* newField =
        qobject_cast<KEEditableLabelButton*>(controller->valueComponent()->component()->viewContext().view);
    ASSERT_NE(newField, nullptr);
    EXPECT_FALSE(newField->isHidden());
    EXPECT_EQ(newField->text(), "3");
}

TEST_F(HostTest, TheWidgetStaysTheSameAcrossAHundredLiveValuesWithFocusCaretAndSelection) {
    const auto focus = KEEditorFocus::focusWithResponder(
        KEEditorResponder::Graph, KEEditorFocusTarget::PortValue, {kPatch}, 5, KENotFound);
    props_ = KEValueHostProps(focus, {}, {}, nullptr);
    auto host = build({makePort(5, KEValueType::Float)})[0];
    mount();
    KEEditableLabelButton* field = fieldOf(*host);
    ASSERT_NE(field, nullptr);
    surface_.activateWindow();
    field->setFocus();
    // The user types: the typed text stays in the editor's state and the value goes to the surface.
    field->setText("");
    for (const char* key : {"1", "2"}) {
        QKeyEvent press(QEvent::KeyPress, key[0], Qt::NoModifier, key);
        QApplication::sendEvent(field, &press);
    }
    layoutHosts();
    EXPECT_EQ(surface_.log.back(), "value 5 12");
    EXPECT_EQ(field->text(), "12");
    field->setCursorPosition(1);
    {
        QKeyEvent press(QEvent::KeyPress, '3', Qt::NoModifier, "3");
        QApplication::sendEvent(field, &press);
    }
    layoutHosts();
    // Setting the same text again is skipped: the caret stays where the typing left it.
    EXPECT_EQ(field->text(), "132");
    EXPECT_EQ(field->cursorPosition(), 2);
    field->setSelection(0, 2);
    ASSERT_EQ(surface_.focusWidget(), field);

    for (int i = 0; i < 100; ++i) {
        manager_->updateWithPortValues({{5, KEValue::valueWithFloat(i * 0.5)}});
        layoutHosts();
        ASSERT_EQ(fieldOf(*host), field) << i;
    }
    EXPECT_EQ(host->hostController()->value()->floatValue(), 49.5);
    EXPECT_EQ(field->text(), "132");
    EXPECT_FALSE(field->paintsOwnText());
    EXPECT_EQ(surface_.focusWidget(), field);
    EXPECT_EQ(field->selectionStart(), 0);
    EXPECT_EQ(field->selectedText(), "13");
}

TEST_F(HostTest, ActionsCrossIntoTheSurfaceAndEscapePutsBackTheValueFromTheStart) {
    const KEPortModelRef port = makePort(5, KEValueType::Float);
    props_ = KEValueHostProps(nullptr, {{5, KEValue::valueWithFloat(4)}}, {}, nullptr);
    build({port});
    mount();
    // The focus comes to the value: the host is rebuilt editing.
    props_ = KEValueHostProps(KEEditorFocus::focusWithResponder(KEEditorResponder::Graph,
                                                                            KEEditorFocusTarget::PortValue,
                                                                            {kPatch}, 5, KENotFound),
                                          {{5, KEValue::valueWithFloat(4)}}, {}, nullptr);
    auto host = build({port})[0];
    mount();
    KEEditableLabelButton* field = fieldOf(*host);
    ASSERT_NE(field, nullptr);
    field->setText("");
    for (const char* key : {"9", "x"}) {
        QKeyEvent press(QEvent::KeyPress, key[0], Qt::NoModifier, key);
        QApplication::sendEvent(field, &press);
    }
    // "9x" does not read as a number: nothing more is sent for it.
    EXPECT_EQ(surface_.log, (std::vector<std::string>{"value 5 9"}));
    // The model takes the 9.
    manager_->updateWithPortValues({{5, KEValue::valueWithFloat(9)}});
    layoutHosts();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(field, &escape);
    EXPECT_EQ(surface_.log, (std::vector<std::string>{"value 5 9", "value 5 4", "end 77/5"}));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    EXPECT_EQ(surface_.log.back(), "end 77/5");
}

TEST_F(HostTest, HostsOfOnePortWithTwoScopeIdentifiersHaveTwoControllers) {
    const KEPortModelRef port = makePort(5, KEValueType::Integer);
    auto hosts = build({port, port}, {100, 200});
    mount();
    ASSERT_NE(hosts[0]->hostController(), nullptr);
    ASSERT_NE(hosts[1]->hostController(), nullptr);
    EXPECT_NE(hosts[0]->hostController(), hosts[1]->hostController());
    manager_->updateWithPortValues({{5, KEValue::valueWithInteger(12345678901)}});
    layoutHosts();
    EXPECT_EQ(fieldOf(*hosts[0])->text(), "12345678901");
    EXPECT_EQ(fieldOf(*hosts[1])->text(), "12345678901");

    // Rebuilt with the same identifiers: the same controllers, keeping their live value.
    KEPortValueHostComponentController* first = hosts[0]->hostController();
    hosts = build({port, port}, {100, 200});
    mount();
    EXPECT_EQ(hosts[0]->hostController(), first);
    EXPECT_EQ(first->value()->integerValue(), 12345678901);
}

TEST_F(HostTest, GivingUpTheViewStopsObservingAndALaterMountObservesAgain) {
    auto host = build({makePort(5, KEValueType::Float)})[0];
    mount();
    auto* controller = dynamic_cast<KEPortValueHostComponentController*>(host->controller());
    ASSERT_NE(controller, nullptr);
    unmount();
    EXPECT_EQ(controller->observingIdentifier(), 0u);
    EXPECT_TRUE(manager_->observedPorts().empty());
    EXPECT_TRUE(controller->mountedComponents().empty());
    host = build({makePort(5, KEValueType::Float)})[0];
    mount();
    EXPECT_EQ(manager_->observedPorts(), std::set<std::uint64_t>{5});
    ASSERT_NE(fieldOf(*host), nullptr);
}

// A host mounted without the manager is a fault of the surface that mounts it: it is logged as one, and
// the host still shows its first value.
TEST_F(HostTest, AHostWithoutAManagerShowsItsFirstValueButObservesNothing) {
    KELogCapture log;
    KEExpectedFaults expected;
    manager_ = nullptr;
    props_ = KEValueHostProps(nullptr, {{5, KEValue::valueWithFloat(3)}}, {}, nullptr);
    auto host = build({makePort(5, KEValueType::Float)})[0];
    mount();
    ASSERT_NE(host->hostController(), nullptr);
    EXPECT_EQ(host->hostController()->observingIdentifier(), 0u);
    EXPECT_EQ(log.count("Can't observe with no manager"), 1u);
}

} // namespace
