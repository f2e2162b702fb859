#include "LayerPicker/KELayerPickerPopoverController.h"

#include "LayerPicker/Components/KELayerPickerGridItemComponent.h"
#include "LayerPicker/Components/KELayerPickerSearchComponent.h"
#include "LayerPicker/Components/KESimpleGridComponent.h"
#include "LayerPicker/KELayerPickerModel.h"

#include "PatchPicker/KEPatchDescriptionView.h"
#include "SharedViews/KEColors.h"
#include "SharedViews/KEFonts.h"
#include "SharedViews/KEScrollComponent.h"
#include "SharedViews/KEViewClasses.h"
#include "SystemModels/KESystemIconLookupAdapter.h"

#include "Preferences/size_multiplier.h"

#include "Quiltwork/center_layout_component.h"
#include "Quiltwork/inset_component.h"
#include "Quiltwork/qt_values.h"
#include "Quiltwork/stack_layout_component.h"
#include "Quiltwork/text_label_component.h"

#include <QCoreApplication>
#include <QScreen>
#include <QWindow>

#include <limits>

using namespace kelvo::quiltwork;
using kelvo::preferences::KESizeMultiplier;
namespace model = KELayerPickerModel;

namespace {

QWComponentSize heightOf(double height) {
    QWComponentSize size;
    size.height = QWRelativeDimension::points(height);
    return size;
}

// A one point line across the content, 12 points in from either side.
QWComponentRef divider() {
    const auto line = QWComponent::newWithView(
        {KEPlainViewClass(),
         {{QWViewAttribute("setBackgroundColor:"), KEColors::ovePatchPickerPopoverDivider().color}}},
        heightOf(1));
    return QWInsetComponent::newWithInsets({0, 12, 0, 12}, line);
}

QWComponentViewConfiguration listScrollView() {
    return {KEVerticalScrollViewClass(),
            {{QWViewAttribute("setHasVerticalScroller:"), true},
             {QWViewAttribute("setScrollerStyle:"), std::int64_t{1}},
             {QWViewAttribute("setScrollerKnobStyle:"), std::int64_t{1}}}};
}

// The selected entry's description, rendered by the patch picker's description view.
QWComponentRef description(const KEPatchLibraryInfoRef& info) {
    static const QWViewClass viewClass("KEPatchDescriptionView", [] { return new KEPatchDescriptionView; });
    const QWViewAttribute infoAttribute("setInfo:", [](QWidget* view, const QWAttributeValue& value) {
        if (auto* shown = dynamic_cast<KEPatchDescriptionView*>(view)) {
            const auto* opaque = std::get_if<QWOpaqueValue>(&value);
            shown->setInfo(opaque ? std::static_pointer_cast<const KEPatchLibraryInfo>(*opaque) : nullptr);
        }
    });
    return QWComponent::newWithView({viewClass, {{infoAttribute, QWOpaqueValue(info)}}},
                                    heightOf(model::kDescriptionHeight));
}

QWComponentRef noResults() {
    QWMTextLabelComponentAttrs attrs;
    attrs.text = QCoreApplication::translate("KELayerPickerPopoverController", "No Results").toStdString();
    attrs.font = KEFonts::oveLayerPickerPopoverNoResultsFont();
    attrs.color = KEColors::oveLayerPickerPopoverNoResults().color;
    attrs.alignment = QWTextAlignment::Center;
    return QWCenterLayoutComponent::newWithCenteringOptions(
        QWCenterLayoutComponentCenteringXY, QWCenterLayoutComponentSizingMinimumXY,
        QWMTextLabelComponent::newWithTextAttributes(attrs, {}, {}), {});
}

QWComponentRef groupSection(const KEPatchLibraryLayerSearchResultGroup& group, bool first,
                            std::uint64_t selected, const KESystemIconLookup* systemLookup) {
    std::vector<QWStackLayoutComponentChild> parts;
    if (!first) {
        parts.push_back({.component = divider()});
    }
    if (!group.name().empty()) {
        QWMTextLabelComponentAttrs heading;
        heading.text = group.name();
        heading.font = KEFonts::oveLayerPickerPopoverGridHeadingFont();
        heading.color = KEColors::oveLayerPickerPopoverGridHeadingColor().color;
        heading.alignment = QWTextAlignment::Left;
        parts.push_back({.component = QWInsetComponent::newWithInsets(
                             {10, 12, 6, 0}, QWMTextLabelComponent::newWithTextAttributes(heading, {}, {}))});
    }
    std::vector<QWComponentRef> tiles;
    tiles.reserve(group.layers().size());
    for (const KEPatchLibraryInfoRef& info : group.layers()) {
        if (info) {
            tiles.push_back(KELayerPickerGridItemComponent::newWithLibraryInfo(
                *info, systemLookup, info->identifier() == selected));
        }
    }
    const KESimpleGridComponentStyle style{
        .columnCount = static_cast<std::int64_t>(model::kColumnCount),
        .insets = {model::kGridInset, model::kGridInset, model::kGridInset, model::kGridInset},
        .itemSize = KELayerPickerGridItemComponent::itemSize(),
        .spacing = {model::kGridItemSpacing, model::kGridRowSpacing}};
    parts.push_back({.component = KESimpleGridComponent::newWithView({}, {}, style, std::move(tiles)),
                     .spacingAfter = 10});
    return QWStackLayoutComponent::newWithView({}, {},
                                               {QWStackLayoutDirection::Vertical, 0,
                                                QWStackLayoutJustifyContent::Start,
                                                QWStackLayoutAlignItems::Stretch},
                                               std::move(parts));
}

} // namespace

KELayerPickerPopoverController::KELayerPickerPopoverController(const KEPatchLibrary* library,
                                                               std::string platform, bool includeAllLayers,
                                                               QObject* parent)
    : KEBasicComponentPopoverController(parent), library_(library), platform_(std::move(platform)),
      includeAllLayers_(includeAllLayers) {
    if (library_ != nullptr) {
        libraryUpdated_ = kelvo::toolbin::NotificationCenter::defaultCenter().addObserver(
            KEPatchLibraryUpdatedNotification, library_, nullptr,
            [this](const auto&) { updateFromPatchLibrary(); });
    }
    updateFromPatchLibrary();
}

KELayerPickerPopoverController::~KELayerPickerPopoverController() = default;

void KELayerPickerPopoverController::updateFromPatchLibrary() {
    if (library_ == nullptr) {
        setPatchGroups({});
        return;
    }
    // Every layer means those of every platform too, not only the hidden ones.
    setPatchGroups(library_->layerPatchGroupsForSearch(
        searchText_, includeAllLayers_ ? std::string() : platform_, includeAllLayers_));
    systemLookup_ = std::make_shared<KESystemIconLookupAdapter>(library_->systemLookup());
}

void KELayerPickerPopoverController::setIncludeAllLayers(bool includeAllLayers) {
    if (includeAllLayers == includeAllLayers_) {
        return;
    }
    includeAllLayers_ = includeAllLayers;
    updateFromPatchLibrary();
}

void KELayerPickerPopoverController::setPatchGroups(
    std::vector<KEPatchLibraryLayerSearchResultGroup> groups) {
    // Every new result selects its first entry again.
    patchGroups_ = std::move(groups);
    selected_ = model::firstPatch(patchGroups_);
    setNeedsComponentUpdate();
}

void KELayerPickerPopoverController::setSelectedPatchIdentifier(std::uint64_t identifier) {
    if (identifier == selected_) {
        return;
    }
    selected_ = identifier;
    setNeedsComponentUpdate();
}

KEPatchLibraryInfoRef KELayerPickerPopoverController::selectedPatchInfo() const {
    return model::patchInfo(patchGroups_, selected_);
}

void KELayerPickerPopoverController::selectNextPatch(std::int64_t horizontalOffset,
                                                     std::int64_t verticalOffset) {
    setSelectedPatchIdentifier(
        model::nextPatch(horizontalOffset, verticalOffset, selected_, model::identifierGroups(patchGroups_)));
}

void KELayerPickerPopoverController::didPickLayer(std::uint64_t identifier) {
    const KEPatchAndValuesModelRef entry =
        library_ != nullptr ? library_->patchForIdentifier(identifier) : nullptr;
    const std::string prototype = entry && entry->patch() ? entry->patch()->prototype() : std::string();
    if (auto* delegate = delegate_.get()) {
        delegate->layerPickerPopoverControllerPickedLayerPatch(*this, model::patchForPick(entry), prototype);
    }
}

void KELayerPickerPopoverController::changeSearch(const std::string& text) {
    shownSearchText_ = text;
    searchText_ = model::trimmedSearch(text);
    updateFromPatchLibrary();
}

void KELayerPickerPopoverController::searchFieldChangedText(const QWComponent&, const std::string& text) {
    changeSearch(text);
}

bool KELayerPickerPopoverController::searchFieldCommand(const QWComponent&, KETextCommand command) {
    switch (command) {
    case KETextCommand::moveRight:
        selectNextPatch(1, 0);
        return true;
    case KETextCommand::moveLeft:
        selectNextPatch(-1, 0);
        return true;
    case KETextCommand::moveDown:
        selectNextPatch(0, 1);
        return true;
    case KETextCommand::moveUp:
        selectNextPatch(0, -1);
        return true;
    case KETextCommand::insertNewline:
        if (selected_ != 0) {
            didPickLayer(selected_);
        }
        return true;
    case KETextCommand::cancelOperation:
        if (auto* delegate = delegate_.get()) {
            delegate->layerPickerPopoverControllerCancelled(*this);
        }
        return true;
    default:
        return false;
    }
}

void KELayerPickerPopoverController::getSizeRange(QWSizeRange& sizeRange, QWSize& parentSize,
                                                  KEBasicComponentHostView& hostView) {
    // Only a window that the window system has made is on a screen.
    const QWindow* window = hostView.window()->windowHandle();
    const QScreen* screen = window != nullptr ? window->screen() : nullptr;
    parentSize = screen != nullptr ? QWSize{static_cast<double>(screen->geometry().width()),
                                            static_cast<double>(screen->geometry().height())}
                                   : QWSize{0, 0};
    const model::HeightRange heights = model::heightRange(parentSize.height);
    sizeRange =
        QWSizeRange::make({0, heights.minimum}, {std::numeric_limits<double>::infinity(), heights.maximum});
}

QColor KELayerPickerPopoverController::popoverContentBackgroundColor() const {
    return QWQtColor(KEColors::oveLayerPickerPopoverBackground().color);
}

QWComponentRef KELayerPickerPopoverController::buildComponentFromInputs() {
    const double m = KESizeMultiplier();
    QWStackLayoutComponentChild list{.flexGrow = true, .flexShrink = true};
    if (patchGroups_.empty()) {
        list.component = noResults();
    } else {
        std::vector<QWStackLayoutComponentChild> sections;
        for (std::size_t i = 0; i < patchGroups_.size(); ++i) {
            // A group without entries shows nothing, not even its heading.
            if (!patchGroups_[i].layers().empty()) {
                sections.push_back(
                    {.component = groupSection(patchGroups_[i], i == 0, selected_, systemLookup_.get())});
            }
        }
        const auto document = QWStackLayoutComponent::newWithView({KEPlainViewClass(), {}}, {},
                                                                  {QWStackLayoutDirection::Vertical, 0,
                                                                   QWStackLayoutJustifyContent::Start,
                                                                   QWStackLayoutAlignItems::Start},
                                                                  std::move(sections));
        list.component =
            KEScrollComponent::newWithDocument(document, listScrollView(), KEScrollAxisVertical, {});
    }
    std::vector<QWStackLayoutComponentChild> children{
        {.component = KELayerPickerSearchComponent::newWithSearchText(shownSearchText_)},
        {.component = divider()},
        std::move(list)};
    const KEPatchLibraryInfoRef selected = selectedPatchInfo();
    if (selected && !selected->about().empty()) {
        children.push_back({.component = divider()});
        children.push_back({.component = description(selected)});
    }
    QWComponentSize size;
    size.width = QWRelativeDimension::points(model::contentWidth(m));
    return QWStackLayoutComponent::newWithView(
        {KEPlainViewClass(),
         {{QWViewAttribute("setBackgroundColor:"), KEColors::oveLayerPickerPopoverBackground().color}}},
        size,
        {QWStackLayoutDirection::Vertical, 0, QWStackLayoutJustifyContent::Start,
         QWStackLayoutAlignItems::Stretch},
        std::move(children));
}
