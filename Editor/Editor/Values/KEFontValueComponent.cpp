#include "Values/KEFontValueComponent.h"

#include "Values/KEPortValueEditorClass.h"
#include "Values/KEValueControlSupport.h"

#include "SharedViews/KEEditableTextComponent.h"

#include "Letterset/font_list.h"
#include "Paneware/KEDelayedMenu.h"
#include "Quiltwork/component_attributes.h"
#include "Quiltwork/component_scope.h"

#include <QCoreApplication>
#include <QMenu>
#include <QTimer>
#include <QWidget>

#include <algorithm>

using namespace kelvo::quiltwork;
namespace letterset = kelvo::letterset;

namespace {

constexpr QWColor kBlack{0, 0, 0, 1};
constexpr QWColor kWhite{1, 1, 1, 1};
constexpr QWColor kClear{0, 0, 0, 0};

// The name is never typed: the label takes no keyboard focus, which would give it the editing look.
QWViewAttributeValueMap::Entry takesNoFocusAttribute() {
    return {QWViewAttribute(
                "KEFontValueComponent.takesNoFocus",
                [](QWidget* view, const QWAttributeValue&) {
                    view->setFocusPolicy(Qt::NoFocus);
                    view->clearFocus();
                },
                [](QWidget* view, const QWAttributeValue&) { view->setFocusPolicy(Qt::StrongFocus); }),
            QWAttributeValue()};
}

KEFontMenuFamily familyOf(const std::string& title, std::vector<KEFontMenuFace> faces) {
    return {title, std::move(faces)};
}

} // namespace

const std::vector<std::string_view>& KEFavouredFontFamilies() {
    static const std::vector<std::string_view> families{"Helvetica Neue",  "Segoe UI",           "Roboto",
                                                        "SF Compact Text", "SF Compact Display", "SF UI Text",
                                                        "SF UI Display"};
    return families;
}

KEFontMenuModel KEFontMenuModelWithFamilies(
    const std::vector<std::string>& families,
    const std::function<std::vector<KEFontMenuFace>(const std::string& family)>& membersOf) {
    KEFontMenuModel model;
    const std::string system(letterset::KTFontSystemName);
    model.system.title = system;
    for (const std::string& option : letterset::KTSystemFontGetOptions()) {
        model.system.faces.push_back({system + "-" + option, option});
    }
    const auto& favoured = KEFavouredFontFamilies();
    for (const std::string& family : families) {
        const bool isFavoured = std::find(favoured.begin(), favoured.end(), family) != favoured.end();
        (isFavoured ? model.favoured : model.others).push_back(familyOf(family, membersOf(family)));
    }
    return model;
}

KEFontMenuModel KEInstalledFontMenuModel() {
    return KEFontMenuModelWithFamilies(letterset::KTAvailableFontFamilies(), [](const std::string& family) {
        std::vector<KEFontMenuFace> faces;
        for (letterset::KTFontFamilyMember& member : letterset::KTAvailableMembersOfFontFamily(family)) {
            faces.push_back({std::move(member.postScriptName), std::move(member.displayName)});
        }
        return faces;
    });
}

// --- KEFontValueComponent ---

bool KEFontValueComponent::canDisplayPort(const KEPortModel& port) {
    return KEPortValueEditorClassOfKind(KEPortValueEditorKind::Font).canDisplayPort(port);
}

KEFontValueComponent::KEFontValueComponent(QWComponentViewConfiguration view, QWComponentRef component)
    : KEPortValueDynamicComponent(std::move(view), std::move(component)) {}

std::shared_ptr<KEPortValueDynamicComponent>
KEFontValueComponent::newWithArguments(const KEPortValueEditorArguments& arguments) {
    QWComponentScope scope(typeid(KEFontValueComponent));
    const KEPortValueComponentStyling::Attributes& styling = KEEditorStyling(arguments);
    const bool editing = arguments.editing;
    QWMTextLabelComponentAttrs attrs;
    attrs.text = arguments.value ? arguments.value->stringValue() : std::string();
    attrs.font = styling.font;
    attrs.alignment = arguments.isInput ? QWTextAlignment::Left : QWTextAlignment::Right;
    attrs.lineBreakMode = QWLineBreakMode::TruncatingTail;
    if (editing) {
        attrs.color = kBlack;
    } else if (styling.fieldColor != nullptr) {
        attrs.color = styling.fieldColor->color;
    }
    attrs.backgroundColor = editing ? kWhite : kClear;
    KEEditableTextComponentStyle style;
    if (styling.hoverBackground != nullptr) {
        style.hoverBackgroundColor = styling.hoverBackground->color;
    }
    if (styling.hoverForeground != nullptr) {
        style.hoverForegroundColor = styling.hoverForeground->color;
    }
    style.editingForegroundColor = kBlack;
    style.editingBackgroundColor = kWhite;
    QWViewAttributeValueMap viewAttributes{
        QWComponentClickGestureAttribute(
            QWComponentGestureAction::of<&KEFontValueComponentController::activate>()),
        takesNoFocusAttribute(),
    };
    const double pointSize = styling.font ? styling.font->pointSize : kQWSystemFontSize;
    QWComponentSize size;
    size.minWidth = QWRelativeDimension::points(9 * pointSize);
    size.height = QWRelativeDimension::percent(1);
    QWComponentRef label = KEEditableTextComponent::newWithTextAttributes(
        attrs, std::move(viewAttributes), style, std::string("font"), KEEditorIsEnabled(arguments), false,
        false, editing, {}, {}, size);
    return newWithComponent<KEFontValueComponent>(std::move(label));
}

std::shared_ptr<QWComponentController> KEFontValueComponent::newController() const {
    return std::make_shared<KEFontValueComponentController>();
}

// --- KEFontValueComponentController ---

KEFontValueComponentController::~KEFontValueComponentController() {
    *alive_ = false;
    if (menu_) {
        menu_->deleteLater();
    }
}

void KEFontValueComponentController::activate(const QWComponent&, QWGestureRecognizer& gesture) {
    const auto editor = valueComponent();
    if (editor && gesture.state() == QWGestureRecognizerState::Ended) {
        KESendEditorAction<&KEPortValueComponentResponder::valueDidBeginEditing>(*editor);
    }
}

void KEFontValueComponentController::didUpdateComponent() {
    const auto editor = valueComponent();
    const bool editing = editor && editor->editing();
    if (!editing) {
        menuShownWhileEditing_ = false;
    } else if (!menuShownWhileEditing_) {
        QWidget* label = editor->component() ? editor->component()->viewContext().view : nullptr;
        if (label != nullptr) {
            menuShownWhileEditing_ = true;
            if (menu_) {
                menu_->deleteLater();
            }
            menu_ =
                createMenu(KEInstalledFontMenuModel(), editor->value() ? editor->value()->stringValue() : "");
            menu_->setParent(label, menu_->windowFlags());
            ke_popUpMenuPositioningItem(menu_, nullptr, QPointF(0, 0), label);
        }
    }
    KEPortValueDynamicComponentController::didUpdateComponent();
}

QMenu* KEFontValueComponentController::createMenu(const KEFontMenuModel& model, const std::string& current) {
    auto* menu = new QMenu;
    const auto addFamily = [this, &current](QMenu* parent, const KEFontMenuFamily& family) {
        QMenu* faces = parent->addMenu(QString::fromStdString(family.title));
        faces->setTitle(QString::fromStdString(family.title));
        for (const KEFontMenuFace& face : family.faces) {
            QAction* item = faces->addAction(QString::fromStdString(face.title));
            item->setData(QString::fromStdString(face.faceName));
            item->setCheckable(face.faceName == current);
            item->setChecked(face.faceName == current);
            QObject::connect(item, &QAction::triggered, faces, [this, alive = alive_, name = face.faceName] {
                if (*alive) {
                    selectOption(name);
                }
            });
        }
    };
    addFamily(menu, model.system);
    menu->addSeparator();
    for (const KEFontMenuFamily& family : model.favoured) {
        addFamily(menu, family);
    }
    menu->addSeparator();
    QMenu* others = menu->addMenu(QCoreApplication::translate("KEFontValueComponent", "Other"));
    for (const KEFontMenuFamily& family : model.others) {
        addFamily(others, family);
    }
    QObject::connect(menu, &QMenu::aboutToHide, menu, [this, menu, alive = alive_] {
        // A chosen item is triggered after the menu hides: the end of editing follows it.
        QTimer::singleShot(0, menu, [this, alive] {
            if (*alive) {
                menuDidClose();
            }
        });
    });
    return menu;
}

void KEFontValueComponentController::selectOption(const std::string& faceName) {
    if (const auto editor = valueComponent()) {
        KESendEditorAction<&KEPortValueComponentResponder::valueComponentChanged>(
            *editor, KEValue::valueWithString(faceName));
    }
}

void KEFontValueComponentController::menuDidClose() {
    if (const auto editor = valueComponent()) {
        KESendEditorAction<&KEPortValueComponentResponder::valueShouldEndEditing>(*editor);
    }
}
