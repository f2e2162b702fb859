#include "Values/PortConfiguration/KEPortInspector.h"

#include "Values/PortConfiguration/KEEnumOptionsEditor.h"

#include "GraphCore/KEComponentIndexPath.h"
#include "GraphCore/KEGraphProps.h"
#include "GraphCore/KEPortValuesManager.h"
#include "Model/KEEditorFocus.h"
#include "Model/KELocalization.h"
#include "Model/KEPortEditorData.h"
#include "SharedViews/KEActionProxy.h"
#include "SharedViews/KEColors.h"
#include "SharedViews/KEFonts.h"
#include "Values/KEPortValueHostComponent.h"

#include "Preferences/preferences.h"
#include "Quiltwork/component_context.h"
#include "Quiltwork/qt_values.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

using namespace kelvo::quiltwork;

namespace {

QString localized(const char* text) {
    return QString::fromStdString(KELocalizedString(text));
}

QFont controlFont() {
    return QWQtFont(KEFonts::oveRegularSystemControlFont());
}

std::optional<std::uint64_t> subportOf(std::uint64_t subport) {
    return subport == KENotFound ? std::nullopt : std::optional<std::uint64_t>(subport);
}

} // namespace

// ---- Value wrapper

KEPortConfigurationValueWidget::KEPortConfigurationValueWidget(KEPortInspectorValue which, QWidget* parent)
    : QWidget(parent), which_(which) {
    setMinimumHeight(20);
}

KEPortConfigurationValueWidget::~KEPortConfigurationValueWidget() {
    QWUnmountComponents(mounted_);
}

bool KEPortConfigurationValueWidget::setInputs(const KEPortModel& port, const KEValueRef& value,
                                                const KEValueEditingState& editing,
                                                const KEValueFormatterRef& formatter,
                                                const std::shared_ptr<KEResourceManager>& resourceManager) {
    // Only the type and subtype: the port's own minimum and maximum must not clamp what is shown.
    port_ = KEPortModel::modelWithName("", 0, 0, KETypeInfo::typeInfoWithType(port.type(), port.hint()),
                                       port.defaultValue(), nullptr);
    value_ = value;
    editing_ = editing;
    formatter_ = formatter;
    resourceManager_ = resourceManager;
    build();
    return tree_ != nullptr;
}

void KEPortConfigurationValueWidget::build() {
    buildQueued_ = false;
    const KEPortValueEditorClass* editorClass =
        port_ ? KEPortValueHostComponent::componentClassToRenderPort(*port_) : nullptr;
    KEPortValueComponentStyling::Attributes styling;
    styling.font = KEFonts::oveRegularSystemControlFont();
    styling.mainColor = &KEColors::ovePortConfigurationPopoverContentColor();
    styling.sizing = 1;
    if (!root_) {
        root_ = QWComponentScopeRoot::rootWithListener(this);
    }
    // Taken before building: updates sent while building wait for the next build.
    const QWPendingStateUpdates updates = std::exchange(pendingStateUpdates_, {});
    const QWBuildComponentResult built = QWBuildComponent(root_, updates, [&]() -> QWComponentRef {
        QWComponentContext<const KEGraphProps> props(KEGraphProps::make({}));
        QWComponentContext<KEPortValuesManager> manager(std::make_shared<KEPortValuesManager>());
        QWComponentContext<KEValueFormatter> formatterContext(formatter_);
        if (editorClass == nullptr) {
            return nullptr;
        }
        return KEPortValueHostComponent::createComponentWithPort(
            port_, editorClass, KENotFound,
            KEComponentIndexPath::pathWithResponder(KEEditorResponder::LayerHierarchy, 0, 0, true),
            KEPortValueLocation::LayerInspector, {}, true, styling, value_, editing_.editing,
            editing_.subport.value_or(KENotFound), KENotFound, nullptr, resourceManager_, formatter_);
    });
    root_ = built.scopeRoot;
    tree_ = built.component;
    mount();
}

void KEPortConfigurationValueWidget::componentScopeHandleWithIdentifier(
    QWComponentScopeHandleIdentifier handleIdentifier, QWComponentScopeRootIdentifier, QWComponentStateUpdate update,
    QWStateUpdateMode) {
    pendingStateUpdates_.emplace(handleIdentifier, std::move(update));
    // An evaluated keystroke brings new inputs at once and builds with the update; one that reads as no
    // value (or the end of editing) builds here, after the action that sent the update is over.
    if (!buildQueued_) {
        buildQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (buildQueued_) {
                    build();
                }
            },
            Qt::QueuedConnection);
    }
}

void KEPortConfigurationValueWidget::mount() {
    if (!tree_) {
        QWUnmountComponents(mounted_);
        mounted_.clear();
        return;
    }
    const QWSize size{static_cast<double>(std::max(width(), 60)), static_cast<double>(std::max(height(), 20))};
    mounted_ = QWMountComponentLayout(tree_->layoutThatFits(QWSizeRange::exact(size), size), this, mounted_, nullptr);
    if (which_ == KEPortInspectorValue::Default) {
        return;
    }
    // The editors send nothing for a text that reads as no value; here emptying every field of a bound
    // clears it.
    for (QLineEdit* field : findChildren<QLineEdit*>()) {
        if (!field->property("clearsBound").toBool()) {
            field->setProperty("clearsBound", true);
            connect(field, &QLineEdit::textEdited, this, [this] {
                for (const QLineEdit* each : findChildren<QLineEdit*>()) {
                    if (!each->text().trimmed().isEmpty()) {
                        return;
                    }
                }
                ke_sendAction<&KEPortConfigurationValueResponder::portValueChanged>(this, this, which_, KEValueRef());
            });
        }
    }
}

void KEPortConfigurationValueWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    mount();
}

void KEPortConfigurationValueWidget::valueDidBeginEditing(const QWComponent*, std::uint64_t, std::uint64_t) {
    ke_sendAction<&KEPortConfigurationValueResponder::portValueBeganEditing>(this, this, which_, std::nullopt);
}

void KEPortConfigurationValueWidget::valueDidBeginEditingSubport(const QWComponent*, std::uint64_t, std::uint64_t,
                                                                 std::uint64_t subport) {
    ke_sendAction<&KEPortConfigurationValueResponder::portValueBeganEditing>(this, this, which_, subportOf(subport));
}

void KEPortConfigurationValueWidget::valueShouldEndEditing(const QWComponent*, std::uint64_t, std::uint64_t) {
    ke_sendAction<&KEPortConfigurationValueResponder::portValueEndedEditing>(this, this, which_);
}

void KEPortConfigurationValueWidget::valueComponentChanged(const QWComponent*, const KEValueRef& value, std::uint64_t,
                                                           std::uint64_t) {
    ke_sendAction<&KEPortConfigurationValueResponder::portValueChanged>(this, this, which_, value);
}

void KEPortConfigurationValueWidget::valueComponentChangedComponent(const QWComponent*, double,
                                                                    const KEValueRef& value, std::uint64_t,
                                                                    std::uint64_t, std::uint64_t) {
    ke_sendAction<&KEPortConfigurationValueResponder::portValueChanged>(this, this, which_, value);
}

// ---- Tag picker

KETagComboBox::KETagComboBox(QWidget* parent) : QComboBox(parent) {
    setObjectName("tag");
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(10);
    setFont(controlFont());
    lineEdit()->installEventFilter(this);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) { textEdited(text); });
    connect(this, &QComboBox::activated, this, [this](int index) { picked(index); });
}

void KETagComboBox::setInputs(std::uint64_t tag, bool isLayerPatch, bool editing) {
    updating_ = true;
    if (isLayerPatch != isLayerPatch_ || count() == 0) {
        clear();
        for (const KETagItem& item : KETagPickerItems(isLayerPatch)) {
            addItem(QString::fromStdString(item.title), QVariant::fromValue<qulonglong>(item.tag));
        }
    }
    tag_ = tag;
    isLayerPatch_ = isLayerPatch;
    editing_ = editing;
    // While typing, the field keeps what was typed when it reads as the tag (an empty field is tag 0).
    const std::optional<std::uint64_t> typed = KEParseTag(lineEdit()->text().toStdString());
    if (currentIndex() != -1) {
        setCurrentIndex(-1);
    }
    if (!editing || typed != tag) {
        lineEdit()->setText(QString::fromStdString(KETagPickerTitle(tag, isLayerPatch, editing)));
    }
    updating_ = false;
}

void KETagComboBox::textEdited(const QString& text) {
    if (updating_) {
        return;
    }
    if (const std::optional<std::uint64_t> tag = KEParseTag(text.toStdString())) {
        ke_sendAction<&KEPortConfigurationTagPickerResponder::tagPickerUpdatedTag>(this, this, *tag);
    }
}

void KETagComboBox::picked(int index) {
    if (updating_ || index < 0) {
        return;
    }
    const std::uint64_t tag = itemData(index).toULongLong();
    ke_sendAction<&KEPortConfigurationTagPickerResponder::tagPickerUpdatedTag>(this, this, tag);
    ke_sendAction<&KEPortConfigurationTagPickerResponder::tagPickerEndedEditing>(this, this);
}

bool KETagComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit()) {
        if (event->type() == QEvent::MouseButtonPress && !editing_) {
            ke_sendAction<&KEPortConfigurationTagPickerResponder::tagPickerBeganEditing>(this, this);
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                ke_sendAction<&KEPortConfigurationTagPickerResponder::tagPickerEndedEditing>(this, this);
                return true;
            }
            if (!editing_) {
                ke_sendAction<&KEPortConfigurationTagPickerResponder::tagPickerBeganEditing>(this, this);
            }
        }
    }
    return QComboBox::eventFilter(watched, event);
}

// ---- Inspector

KEPortInspector::KEPortInspector(QWidget* parent) : QWidget(parent), typeItems_(KETypeMenuItems()) {
    setObjectName("portInspector");
    setFocusPolicy(Qt::ClickFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);
}

void KEPortInspector::setInputs(const KEPortModelRef& port, KEPatchType patchType,
                                const KEValueFormatterRef& formatter,
                                const std::shared_ptr<KEResourceManager>& resourceManager) {
    if (!port) {
        return;
    }
    if (!port_ || port_->identifier() != port->identifier()) {
        state_ = {};
    }
    port_ = port;
    patchType_ = patchType;
    formatter_ = formatter;
    resourceManager_ = resourceManager;
    const Shape shape{port->identifier(), port->type(), port->hint(), patchType};
    if (shape_ != shape) {
        shape_ = shape;
        build();
    }
    update();
}

void KEPortInspector::addRow(const char* title, QWidget* content) {
    auto* row = new QWidget(body_);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* label = new QLabel(localized(title), row);
    label->setFont(QWQtFont(KEFonts::oveBoldRegularSystemControlFont()));
    label->setContentsMargins(10, 2, 10, 2);
    layout->addWidget(label, 4);
    if (content != nullptr) {
        content->setParent(row);
        auto* inset = new QVBoxLayout;
        inset->setContentsMargins(10, 2, 10, 2);
        inset->addWidget(content);
        layout->addLayout(inset, 6);
    } else {
        layout->addStretch(6);
    }
    row->setMinimumHeight(26);
    body_->layout()->addWidget(row);
    titles_.push_back(localized(title));
}

QLineEdit* KEPortInspector::makeField(const char* identifier) {
    auto* field = new QLineEdit(body_);
    field->setObjectName(identifier);
    field->setFont(controlFont());
    field->installEventFilter(this);
    return field;
}

void KEPortInspector::build() {
    if (body_) {
        // A row's own signal may be what asked for the rebuild: the old rows go once it returns.
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    titles_.clear();
    name_ = category_ = nullptr;
    type_ = nullptr;
    tag_ = nullptr;
    options_ = nullptr;
    hideValue_ = nullptr;
    values_.clear();

    if (kelvo::preferences::KEPreferences::allowExpandingBuiltinPatches()) {
        auto* identifier = new QLabel(QString::number(port_->identifier()), body_);
        identifier->setObjectName("identifier");
        identifier->setFont(controlFont());
        identifier->setEnabled(false);
        identifier->setTextInteractionFlags(Qt::TextSelectableByMouse);
        addRow("Identifier", identifier);
    }
    name_ = makeField("name");
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        ke_sendAction<&KEPortConfigurationInspectorResponder::portConfigurationInspectorDidEditName>(this, this,
                                                                                                    text.toStdString());
    });
    addRow("Name", name_);

    type_ = new QComboBox(body_);
    type_->setObjectName("type");
    type_->setFont(controlFont());
    type_->setMinimumHeight(25);
    for (const KETypeMenuItem& item : typeItems_) {
        type_->addItem(QString::fromStdString(item.title));
    }
    connect(type_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && static_cast<std::size_t>(index) < typeItems_.size()) {
            const KETypeInfoRef& picked = typeItems_[static_cast<std::size_t>(index)].typeInfo;
            ke_sendAction<&KEPortConfigurationInspectorResponder::portConfigurationInspectorDidEditType>(
                this, this, picked->type(), picked->subtype());
        }
    });
    addRow("Type", type_);

    const auto divider = [this](int before, int after) {
        static_cast<QVBoxLayout*>(body_->layout())->addSpacing(before);
        auto* line = new QFrame(body_);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setStyleSheet("color: rgba(0, 0, 0, 25);");
        body_->layout()->addWidget(line);
        static_cast<QVBoxLayout*>(body_->layout())->addSpacing(after);
    };
    const auto valueRow = [this](const char* title, KEPortInspectorValue which) {
        auto* widget = new KEPortConfigurationValueWidget(which, body_);
        widget->setObjectName(title);
        values_.push_back(widget);
        addRow(title, widget);
    };
    if (KEPortIsEnumeration(*port_)) {
        divider(0, 4);
        options_ = new KEEnumOptionsEditor(body_);
        body_->layout()->addWidget(options_);
        divider(4, 4);
    } else {
        valueRow("Default Value", KEPortInspectorValue::Default);
    }
    if (KEPortHasRange(*port_)) {
        valueRow("Minimum Value", KEPortInspectorValue::Minimum);
        valueRow("Maximum Value", KEPortInspectorValue::Maximum);
    }
    tag_ = new KETagComboBox(body_);
    addRow("Tag", tag_);
    if (patchType_ == KEPatchType::Patch) {
        hideValue_ = new QCheckBox(body_);
        hideValue_->setObjectName("hideValue");
        connect(hideValue_, &QCheckBox::clicked, this, [this](bool checked) {
            ke_sendAction<&KEPortConfigurationInspectorResponder::portConfigurationInspectorDidEditHideShowValue>(
                this, this, checked);
        });
        addRow("Hide Port Value", hideValue_);
    } else {
        category_ = makeField("category");
        connect(category_, &QLineEdit::textEdited, this, [this](const QString& text) {
            ke_sendAction<&KEPortConfigurationInspectorResponder::portConfigurationInspectorDidEditCategory>(
                this, this, text.toStdString());
        });
        addRow("Port Category", category_);
    }
    remove_ = new QPushButton(localized("Remove Port"), body_);
    remove_->setObjectName("removePort");
    remove_->setFlat(true);
    remove_->setFont(controlFont());
    remove_->setCursor(Qt::PointingHandCursor);
    remove_->setStyleSheet(QString("QPushButton { color: %1; text-align: left; border: none; padding: 4px 0 0 10px; }")
                               .arg(KEColors::ovePortConfigurationPopoverSubtitleColor().qColor().name()));
    connect(remove_, &QPushButton::clicked, this, [this] {
        ke_sendAction<&KEPortConfigurationInspectorResponder::portConfigurationInspectorDidRemovePort>(this, this);
    });
    body_->layout()->addWidget(remove_);
    column->addStretch(1);
    layout()->addWidget(body_);
}

void KEPortInspector::update() {
    updating_ = true;
    const auto setText = [](QLineEdit* field, const std::string& text) {
        if (field != nullptr && field->text().toStdString() != text) {
            field->setText(QString::fromStdString(text));
        }
    };
    setText(name_, port_->name());
    const std::optional<std::size_t> typeIndex = KETypeMenuIndexForPort(typeItems_, *port_);
    type_->setCurrentIndex(typeIndex ? static_cast<int>(*typeIndex) : -1);
    const KEPortEditorDataRef& data = port_->editorData();
    if (category_ != nullptr) {
        setText(category_, data && data->category() ? *data->category() : std::string());
    }
    if (hideValue_ != nullptr) {
        hideValue_->setChecked(data && data->hiddenValue());
    }
    tag_->setInputs(port_->tag(), patchType_ == KEPatchType::Layer, state_.editingTag);
    if (options_ != nullptr) {
        options_->setInputs(KEEnumOptionsOfPort(*port_), state_.enumEditorSelectedIndex, state_.editingSelectedEnum);
    }
    for (KEPortConfigurationValueWidget* widget : values_) {
        const KEValueRef value = widget->which() == KEPortInspectorValue::Default ? port_->defaultValue()
                                 : widget->which() == KEPortInspectorValue::Minimum
                                     ? port_->typeInfo()->minimumValue()
                                     : port_->typeInfo()->maximumValue();
        widget->setVisible(widget->setInputs(*port_, value, state_.valueState(widget->which()), formatter_,
                                             resourceManager_));
    }
    if (state_.editingName && !name_->hasFocus()) {
        name_->setFocus();
    }
    if (category_ != nullptr && state_.editingCategory && !category_->hasFocus()) {
        category_->setFocus();
    }
    if (state_.editingTag && !tag_->lineEdit()->hasFocus()) {
        tag_->lineEdit()->setFocus();
    }
    updating_ = false;
}

void KEPortInspector::setState(KEPortInspectorState state) {
    state_ = std::move(state);
    if (port_) {
        update();
    }
}

void KEPortInspector::endEditing() {
    setFocus();
    setState({});
}

QStringList KEPortInspector::rowTitles() const {
    return titles_;
}

KEPortConfigurationValueWidget* KEPortInspector::valueWidget(KEPortInspectorValue which) const {
    for (KEPortConfigurationValueWidget* widget : values_) {
        if (widget->which() == which) {
            return widget;
        }
    }
    return nullptr;
}

bool KEPortInspector::eventFilter(QObject* watched, QEvent* event) {
    const bool isName = watched == name_ && name_ != nullptr;
    const bool isCategory = watched == category_ && category_ != nullptr;
    if (isName || isCategory) {
        if (event->type() == QEvent::MouseButtonPress) {
            if (isName && !state_.editingName) {
                setState(KEPortInspectorState::editName());
            } else if (isCategory && !state_.editingCategory) {
                setState(KEPortInspectorState::editCategory());
            }
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                endEditing();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void KEPortInspector::sendOptions(const std::vector<std::string>& options) {
    ke_sendAction<&KEPortConfigurationInspectorResponder::portConfigurationInspectorDidEditEnumOptions>(this, this,
                                                                                                       options);
}

void KEPortInspector::enumValueDidSelectOption(QObject*, std::optional<std::size_t> index) {
    setState(KEPortInspectorState::selectEnumOption(index, false));
}

void KEPortInspector::enumValueDidBeginEditingOption(QObject*, std::size_t index) {
    setState(KEPortInspectorState::selectEnumOption(index, true));
}

void KEPortInspector::enumValueDidEndEditingOption(QObject*, std::size_t index) {
    setState(KEPortInspectorState::selectEnumOption(index, false));
}

void KEPortInspector::enumValueDidEditOption(QObject*, const std::string& text, std::size_t index) {
    if (const auto edit = KEEnumOptionsByReplacing(KEEnumOptionsOfPort(*port_), index, text)) {
        sendOptions(edit->options);
    }
}

void KEPortInspector::enumValueDidAddOption(QObject*, const std::string& text) {
    const KEEnumOptionsEdit edit = KEEnumOptionsByAdding(KEEnumOptionsOfPort(*port_), text);
    state_ = KEPortInspectorState::selectEnumOption(edit.selected, true);
    sendOptions(edit.options);
    setState(state_);
}

void KEPortInspector::enumValueDidRemoveOption(QObject*, std::size_t index) {
    if (const auto edit = KEEnumOptionsByRemoving(KEEnumOptionsOfPort(*port_), index)) {
        state_ = KEPortInspectorState::selectEnumOption(edit->selected, false);
        sendOptions(edit->options);
        setState(state_);
    }
}

void KEPortInspector::enumValueDidMoveOption(QObject*, std::size_t from, std::size_t to) {
    if (const auto edit = KEEnumOptionsByMoving(KEEnumOptionsOfPort(*port_), from, to)) {
        state_ = KEPortInspectorState::selectEnumOption(edit->selected, false);
        sendOptions(edit->options);
        setState(state_);
    }
}

void KEPortInspector::tagPickerBeganEditing(QObject*) {
    if (!state_.editingTag) {
        setState(KEPortInspectorState::editTag());
    }
}

void KEPortInspector::tagPickerEndedEditing(QObject*) {
    endEditing();
}

void KEPortInspector::tagPickerUpdatedTag(QObject*, std::uint64_t tag) {
    ke_sendAction<&KEPortConfigurationInspectorResponder::portConfigurationInspectorDidEditTag>(this, this, tag);
}

void KEPortInspector::portValueBeganEditing(QObject*, KEPortInspectorValue which, std::optional<std::uint64_t> subport) {
    setState(KEPortInspectorState::editValue(which, subport));
}

void KEPortInspector::portValueEndedEditing(QObject*, KEPortInspectorValue) {
    endEditing();
}

void KEPortInspector::portValueChanged(QObject*, KEPortInspectorValue which, const KEValueRef& value) {
    ke_sendAction<&KEPortConfigurationInspectorResponder::portConfigurationInspectorDidEditValue>(this, this, which,
                                                                                                 value);
}
