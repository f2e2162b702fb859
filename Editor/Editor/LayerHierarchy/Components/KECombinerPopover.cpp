// The combiner popover.

#include "LayerHierarchy/Components/KECombinerPopover.h"

#include "GraphCore/KEComponentIndexPath.h"
#include "Model/KEEditorFocus.h"
#include "Model/KELocalization.h"
#include "SharedViews/KEColors.h"
#include "SharedViews/KEFonts.h"
#include "SharedViews/KEScrollComponent.h"
#include "SharedViews/KEViewClasses.h"
#include "Values/KEPortValueHostComponent.h"

#include "Paneware/KEScrollView.h"
#include "Paneware/KEView.h"

#include "Quiltwork/component_context.h"
#include "Quiltwork/inset_component.h"
#include "Quiltwork/stack_layout_component.h"
#include "Quiltwork/text_label_component.h"

using namespace kelvo::quiltwork;

namespace {

constexpr QWStackLayoutStyle kColumn{QWStackLayoutDirection::Vertical, 0, QWStackLayoutJustifyContent::Start,
                                     QWStackLayoutAlignItems::Stretch};

// The rows' view: out of hit testing with everything inside it, so no editor in the popover takes a click
// or shows hover, while the wheel still reaches the scroll view behind the rows.
const QWViewClass& inertViewClass() {
    static const QWViewClass viewClass("KECombinerPopoverInertView", [] {
        auto* view = new KEView;
        view->setUserInteractionEnabled(false);
        return view;
    });
    return viewClass;
}

QWComponentViewConfiguration scrollView() {
    static const QWViewClass viewClass("KECombinerPopoverScrollView", [] {
        auto* view = new KEScrollView;
        view->setFrameShape(QFrame::NoFrame);
        view->setHasHorizontalScroller(false);
        return view;
    });
    return {viewClass,
            {{QWViewAttribute("setHasVerticalScroller:"), true},
             {QWViewAttribute("setBackgroundColor:"), QWColor{0, 0, 0, 0}}}};
}

QWComponentRef label(const std::string& text, const QWFont& font, const KEThemeColor& color) {
    QWMTextLabelComponentAttrs attrs;
    attrs.text = text;
    attrs.font = font;
    attrs.color = color.color;
    attrs.alignment = QWTextAlignment::Center;
    attrs.lineBreakMode = QWLineBreakMode::TruncatingTail;
    return QWMTextLabelComponent::newWithTextAttributes(attrs, {}, {});
}

QWComponentRef spacer() {
    return QWComponent::newWithView({}, {});
}

// The editor of one port of a row, addressed as an input of `parent`.
QWComponentRef editorForPort(const KEPortModelRef& port, std::uint64_t parent) {
    if (!port) {
        return nullptr;
    }
    QWComponentContext<const KEComponentIndexPath> path(
        KEComponentIndexPath::pathWithResponder(KEEditorResponder::LayerHierarchy, parent, port->identifier(), true));
    return KEPortValueHostComponent::newForCombinerPopoverWithPort(port);
}

} // namespace

// ======== Rows

KECombinerListItemComponent::KECombinerListItemComponent(QWComponentViewConfiguration view, QWComponentRef child)
    : QWCompositeComponent(std::move(view), std::move(child)) {}

std::shared_ptr<const KECombinerListItemComponent>
KECombinerListItemComponent::newWithPort(const KEPortModelRef& port, const KEPortModelRef& combinerTypePort,
                                         const KECanvasStateModelRef& state, std::uint64_t parent) {
    if (!port) {
        return nullptr;
    }
    const QWComponentRef stateLabel =
        state ? label(state->name(), KEFonts::oveCombinerPopoverStateNameFont(), KEColors::oveCombinerPopoverTitleColor())
              : nullptr;
    const QWComponentRef typeEditor = editorForPort(combinerTypePort, parent);
    const QWComponentRef valueEditor = editorForPort(port, parent);
    const auto editors = QWStackLayoutComponent::newWithView(
        {}, {},
        {QWStackLayoutDirection::Horizontal, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Start},
        {{.component = typeEditor}, {.component = valueEditor}});
    const auto content = QWStackLayoutComponent::newWithView(
        {}, {},
        {QWStackLayoutDirection::Vertical, 0, QWStackLayoutJustifyContent::Center, QWStackLayoutAlignItems::Stretch},
        {{.component = stateLabel}, {.component = editors}});
    const auto row = QWStackLayoutComponent::newWithView(
        {}, {}, kColumn,
        {{.component = QWInsetComponent::newWithInsets({10, 10, 10, 10}, content)},
         {.component = KECombinerPopoverDivider()}});
    auto item = std::make_shared<KECombinerListItemComponent>(QWComponentViewConfiguration{inertViewClass(), {}}, row);
    item->port_ = port;
    item->combinerTypePort_ = combinerTypePort;
    item->state_ = state;
    return item;
}

QWComponentRef KECombinerPopoverDivider() {
    QWComponentSize size;
    size.width = QWRelativeDimension::percent(1);
    size.height = QWRelativeDimension::points(1);
    return QWComponent::newWithView(
        {KEPlainViewClass(),
         {{QWViewAttribute("setBackgroundColor:"), KEColors::oveCombinerPopoverBorderColor().color}}},
        size);
}

KECanvasStateModelRef KEFindCombinerState(const std::vector<KECanvasStateModelRef>& canvasStates,
                                          const KECombinerStack& stack, std::uint64_t combiner) {
    std::uint64_t state = 0;
    for (const auto& [key, patch] : stack.combinersByState()) {
        if (patch && patch->identifier() == combiner) {
            state = key;
            break;
        }
    }
    if (state == 0) {
        return nullptr;
    }
    for (const KECanvasStateModelRef& candidate : canvasStates) {
        if (candidate && candidate->identifier() == state) {
            return candidate;
        }
    }
    return nullptr;
}

// ======== Popover

KECombinerPopoverController::KECombinerPopoverController(QObject* parent)
    : KEBasicComponentPopoverController(parent), manager_(std::make_shared<KEPortValuesManager>()) {}

KECombinerPopoverController::~KECombinerPopoverController() = default;

void KECombinerPopoverController::setStack(const KECombinerStackRef& stack) {
    if (stack != stack_) {
        stack_ = stack;
        setNeedsComponentUpdate();
    }
}

void KECombinerPopoverController::setLayerModel(const KEPatchModelRef& layerModel) {
    if (layerModel != layerModel_) {
        layerModel_ = layerModel;
        setNeedsComponentUpdate();
    }
}

void KECombinerPopoverController::setCanvasStates(const std::vector<KECanvasStateModelRef>& canvasStates) {
    if (canvasStates != canvasStates_) {
        canvasStates_ = canvasStates;
        setNeedsComponentUpdate();
    }
}

void KECombinerPopoverController::setProps(const KEGraphPropsRef& props) {
    if (props == props_) {
        return;
    }
    const bool rebuild = manager_->shareWithPortValues(props ? props->portValues() : nullptr);
    props_ = props;
    if (rebuild) {
        setNeedsComponentUpdate();
    }
}

QWResponderRef KECombinerPopoverController::nextResponder() const {
    if (componentResponder_) {
        return QWResponderRef(componentResponder_.data());
    }
    return KEBasicComponentPopoverController::nextResponder();
}

void KECombinerPopoverController::getSizeRange(QWSizeRange& sizeRange, QWSize& parentSize,
                                               KEBasicComponentHostView&) {
    sizeRange = QWSizeRange::exact({kWidth, kHeight});
    parentSize = {kWidth, kHeight};
}

QWComponentRef KECombinerPopoverController::buildComponentFromInputs() {
    // The value editors find the values and the props here, for this build only.
    QWComponentContext<KEPortValuesManager> manager(manager_);
    QWComponentContext<const KEGraphProps> props(props_);

    const std::string title = stack_ && stack_->targetPort() ? stack_->targetPort()->name() : std::string();
    const std::string subtitle = layerModel_ ? layerModel_->name() : std::string();
    QWComponentSize headerSize;
    headerSize.height = QWRelativeDimension::points(kHeaderHeight);
    const auto header = QWStackLayoutComponent::newWithView(
        {}, headerSize,
        {QWStackLayoutDirection::Vertical, 0, QWStackLayoutJustifyContent::Center, QWStackLayoutAlignItems::Center},
        {{.component = spacer(), .flexGrow = true},
         {.component = label(title, KEFonts::oveCombinerPopoverTitleFont(), KEColors::oveCombinerPopoverTitleColor())},
         {.component = label(subtitle, KEFonts::oveCombinerPopoverSubtitleFont(),
                             KEColors::oveCombinerPopoverSubtitleColor())},
         {.component = spacer(), .flexGrow = true},
         {.component = KECombinerPopoverDivider()}});

    std::vector<QWStackLayoutComponentChild> rows;
    if (stack_) {
        const std::uint64_t layer = layerModel_ ? layerModel_->identifier() : 0;
        const KECanvasStateModelRef start =
            KECanvasStateModel::modelWithName(KELocalizedString("Start State"), 0, 0, 0, {});
        rows.push_back({.component = KECombinerListItemComponent::newWithPort(stack_->portToWriteValueForState(0),
                                                                             nullptr, start, layer)});
        for (const KEPatchModelRef& combiner : stack_->orderedCombiners()) {
            if (!combiner) {
                continue;
            }
            rows.push_back({.component = KECombinerListItemComponent::newWithPort(
                                combiner->findInputPortWithTag(kCombinerValueTag),
                                combiner->findInputPortWithTag(kCombinerTransitionTypeTag),
                                KEFindCombinerState(canvasStates_, *stack_, combiner->identifier()),
                                combiner->identifier())});
        }
    }
    const auto list = QWStackLayoutComponent::newWithView({}, {}, kColumn, std::move(rows));
    QWComponentSize rootSize;
    rootSize.width = QWRelativeDimension::points(kWidth);
    rootSize.height = QWRelativeDimension::points(kHeight);
    return QWStackLayoutComponent::newWithView(
        {KEPlainViewClass(), {}}, rootSize, kColumn,
        {{.component = header},
         {.component = KEScrollComponent::newWithDocument(list, scrollView(), KEScrollAxisVertical, {}),
          .flexGrow = true,
          .flexShrink = true}});
}
