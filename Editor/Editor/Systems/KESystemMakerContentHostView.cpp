#include "Systems/KESystemMakerContentHostView.h"

#include "SystemModels/KESystemInfoModel.h"
#include "Systems/KESystemMakerComponentResponder.h"
#include "Systems/KESystemMakerIconImage.h"
#include "Systems/KESystemMakerTextArea.h"

#include "LayerHierarchy/Components/Preview/KETypedViewAttribute.h"
#include "Model/KEEditorFocus.h"
#include "Resources/KEDecodedImage+Qt.h"
#include "SharedViews/KEActionProxy.h"
#include "SharedViews/KEEditableTextComponent.h"
#include "SharedViews/KEFonts.h"
#include "SharedViews/KEStyle.h"
#include "Values/KEMediaValueComponent.h"

#include "Docstore/KPlatformFileTypes.h"

#include "Quiltwork/inset_component.h"
#include "Quiltwork/layered_layout_components.h"
#include "Quiltwork/qt_values.h"
#include "Quiltwork/stack_layout_component.h"
#include "Quiltwork/text_label_component.h"

#include <QKeyEvent>

#include <array>
#include <map>
#include <utility>

using namespace kelvo::quiltwork;

namespace {

// The platform's mini control size.
constexpr double kMiniControlFontSize = 9;
constexpr QWColor kWhite{1, 1, 1, 1};

// The image well of an icon. Backspace is the well's own key (it deletes the icon), even while a button of
// the window has it as its key equivalent.
class KESystemMakerIconWellView final : public KEMediaWellView {
  public:
    KESystemMakerIconWellView() { setImageScaling(KEImageScaling::proportionallyDown); }

  protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride && isEditable()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
                event->accept();
                return true;
            }
        }
        return KEMediaWellView::event(event);
    }
};

const QWViewClass& iconWellViewClass() {
    static const QWViewClass viewClass("KESystemMakerIconWellView",
                                       [] { return static_cast<QWidget*>(new KESystemMakerIconWellView); });
    return viewClass;
}

const QImage& checkeredPattern() {
    static const QImage pattern = KEStyle::bundleImageNamed("CheckeredPreview");
    return pattern;
}

// The update message of each field, sent through ke_sendAction from `sender`.
using FieldUpdate = void (*)(const QWResponderRef& sender, const std::string& text);

template <auto Method> void sendFieldUpdate(const QWResponderRef& sender, const std::string& text) {
    ke_sendAction<Method>(sender, text);
}

const std::map<std::string, FieldUpdate, std::less<>>& selectorsByIdentifier() {
    static const std::map<std::string, FieldUpdate, std::less<>> table{
        {"name", &sendFieldUpdate<&KESystemMakerComponentResponder::systemMakerDidUpdateName>},
        {"author", &sendFieldUpdate<&KESystemMakerComponentResponder::systemMakerDidUpdateAuthor>},
        {"system", &sendFieldUpdate<&KESystemMakerComponentResponder::systemMakerDidUpdateSystem>},
        {"version", &sendFieldUpdate<&KESystemMakerComponentResponder::systemMakerDidUpdateVersion>},
        {"description", &sendFieldUpdate<&KESystemMakerComponentResponder::systemMakerDidUpdateDescription>},
    };
    return table;
}

std::string fieldIdentifier(const QWComponent& component) {
    if (const auto* area = dynamic_cast<const KESystemMakerTextAreaComponent*>(&component)) {
        return area->identifier();
    }
    const auto* field = dynamic_cast<const KEEditableTextComponent*>(&component);
    return field != nullptr ? field->identifier().value_or("") : std::string();
}

QWComponentRef titleLabel(const std::string& title) {
    QWMTextLabelComponentAttrs attrs;
    attrs.text = title;
    attrs.font = KEFonts::oveBoldRegularSystemControlFont();
    return QWMTextLabelComponent::newWithTextAttributes(std::move(attrs), {},
                                                        {.minHeight = QWRelativeDimension::points(20)});
}

QWStackLayoutStyle columnStyle() {
    return {.direction = QWStackLayoutDirection::Vertical, .alignItems = QWStackLayoutAlignItems::Stretch};
}

// ======== Row builders

QWComponentRef makeRowWithFooter(const std::string& title, QWComponentRef content, QWComponentRef footer) {
    const bool hasFooter = footer != nullptr;
    return QWStackLayoutComponent::newWithView(
        {}, {}, columnStyle(),
        {{.component = titleLabel(title), .spacingAfter = 4},
         {.component = std::move(content), .spacingAfter = hasFooter ? 4.0 : 10.0, .flexGrow = true, .flexShrink = true},
         {.component = std::move(footer), .spacingAfter = 20}});
}

QWComponentRef makeRow(const std::string& title, QWComponentRef content) {
    return makeRowWithFooter(title, std::move(content), nullptr);
}

QWComponentRef makeTwoColumnRow(QWComponentRef left, QWComponentRef right) {
    auto spacer = QWComponent::newWithView({}, {.width = QWRelativeDimension::points(20)});
    return QWStackLayoutComponent::newWithView(
        {}, {.width = QWRelativeDimension::percent(1)},
        {.direction = QWStackLayoutDirection::Horizontal, .alignItems = QWStackLayoutAlignItems::Stretch},
        {{.component = std::move(left), .flexGrow = true}, {.component = spacer}, {.component = std::move(right)}});
}

QWComponentRef makeEditableRow(const std::string& title, const std::optional<std::string>& text,
                               const std::string& identifier, int lines,
                               const std::optional<std::string>& editingIdentifier) {
    const bool editing = editingIdentifier && *editingIdentifier == identifier;
    const auto changed = KETextChangedAction::of<&KESystemMakerValueEditingResponder::valueChangedText>();
    const QWComponentSize size{.height = QWRelativeDimension::points(22.0 * lines)};
    if (lines > 1) {
        // A field of several lines wraps its text and takes Return as a line break.
        return makeRow(title, KESystemMakerTextAreaComponent::newWithText(
                                  text, KEFonts::oveRegularSystemControlFont(), identifier, editing, changed,
                                  KETextCommandHandler::of<&KESystemMakerValueEditingResponder::valueAllowNewLinesCommand>(),
                                  size));
    }
    QWMTextLabelComponentAttrs attrs;
    attrs.text = text;
    attrs.font = KEFonts::oveRegularSystemControlFont();
    attrs.alignment = QWTextAlignment::Left;
    attrs.lineBreakMode = QWLineBreakMode::WordWrapping;
    auto field = KEEditableTextComponent::newWithTextAttributes(
        std::move(attrs), {{QWViewAttribute("setBackgroundColor:"), kWhite}},
        KEEditableTextComponentStyle{.editingBackgroundColor = kWhite}, identifier, true, true, editing, editing, changed,
        KETextCommandHandler::of<&KESystemMakerValueEditingResponder::valuePreventNewLinesCommand>(), size);
    return makeRow(title, field);
}

// The wells of one icon size, left to right, with their scale keys.
std::array<std::string, 2> wellKeys(bool large) {
    const std::string prefix = large ? std::string(kKESystemInfoLargeIconPrefix) : std::string();
    return {prefix + "@1x", prefix + "@2x"};
}

// The decoded icons by scale key.
using ShownIcons = std::map<std::string, QImage, std::less<>>;

QWComponentRef iconWell(const ShownIcons& icons, const std::string& key) {
    const auto found = icons.find(key);
    const QImage image = found != icons.end() ? found->second : QImage();
    QWViewAttributeValueMap attributes{
        KETypedViewAttribute<KEImageView, QImage>("setImage:", image,
                                                  [](KEImageView& well, const QImage& shown) { well.setImage(shown); }),
        KETypedViewAttribute<KEImageView, bool>("setEditable:", true,
                                                [](KEImageView& well, const bool& editable) { well.setEditable(editable); }),
        {QWViewAttribute("setCanAcceptImageData:"), true},
        KETypedViewAttribute<KEImageView, std::int64_t>(
            "setImageScaling:", static_cast<std::int64_t>(KEImageScaling::proportionallyDown),
            [](KEImageView& well, const std::int64_t& scaling) { well.setImageScaling(static_cast<KEImageScaling>(scaling)); }),
        {QWViewAttribute("setObjectName:"), key},
        {QWViewAttribute("setShowFocusRingWhenDropTarget:"), true},
        KETypedViewAttribute<KEImageView, bool>("setBackgroundColor:", true, [](KEImageView& well, const bool&) {
            well.setBackgroundBrush(QBrush(checkeredPattern()));
        }),
    };
    const auto [delegate, delegateSelectors] = QWComponentDelegateAttribute(
        "setDelegate:", {&QWSelector::of<&KEImageViewDelegate::imageViewUpdatedResourceWithURL>(),
                         &QWSelector::of<&KEImageViewDelegate::imageViewUpdatedResourceWithData>(),
                         &QWSelector::of<&KEImageViewDelegate::imageViewDidDeleteResource>(),
                         &QWSelector::of<&KEImageViewDelegate::allowedFileExtensionsForImageView>(),
                         &QWSelector::of<&KEImageViewDelegate::allowedPastedDataContentTypesForImageView>()});
    attributes.set(delegate, delegateSelectors);
    return QWComponent::newWithView({iconWellViewClass(), std::move(attributes)},
                                    {.width = QWRelativeDimension::points(80), .height = QWRelativeDimension::points(80)});
}

QWComponentRef makeEditableImageRow(const std::string& title, const ShownIcons& icons, bool large) {
    std::vector<QWStackLayoutComponentChild> columns;
    for (const std::string& key : wellKeys(large)) {
        QWMTextLabelComponentAttrs caption;
        caption.text = large ? key.substr(kKESystemInfoLargeIconPrefix.size()) : key;
        caption.font = QWFont::systemFont(kMiniControlFontSize, kQWFontWeightBold);
        caption.alignment = QWTextAlignment::Right;
        auto column = QWStackLayoutComponent::newWithView(
            {}, {}, columnStyle(),
            {{.component = iconWell(icons, key), .spacingAfter = 2},
             {.component = QWMTextLabelComponent::newWithTextAttributes(std::move(caption), {}, {})}});
        columns.push_back({.component = std::move(column), .spacingAfter = 10});
    }
    auto wells = QWStackLayoutComponent::newWithView(
        {}, {}, {.direction = QWStackLayoutDirection::Horizontal, .alignItems = QWStackLayoutAlignItems::Stretch},
        std::move(columns));
    return makeRow(title, wells);
}

} // namespace

KESystemMakerValueEditingResponder::~KESystemMakerValueEditingResponder() = default;

class KESystemMakerContentHostView::RowProvider final : public QWMTableComponentCellProvider {
  public:
    explicit RowProvider(const KESystemMakerContentHostView& host) : host_(host) {}
    QWComponentRef componentWithModel(const QWOpaqueValue& model, bool selected) const override {
        return host_.componentWithModel(std::static_pointer_cast<const KESystemRow>(model), selected);
    }

  private:
    const KESystemMakerContentHostView& host_;
};

KESystemMakerContentHostView::KESystemMakerContentHostView(QWidget* parent)
    : KEBasicComponentHostView(parent), selectedMakerDocumentIndex_(KENotFound),
      rowProvider_(std::make_shared<const RowProvider>(*this)) {}

KESystemMakerContentHostView::~KESystemMakerContentHostView() = default;

QWResponderRef KESystemMakerContentHostView::nextResponder() const {
    if (nextResponder_) {
        return QWResponderRef(nextResponder_.data());
    }
    return QWResponder::nextResponder();
}

// ======== Inputs

void KESystemMakerContentHostView::setModel(KESystemMakerModelRef model) {
    if (model == model_) {
        return;
    }
    model_ = std::move(model);
    setNeedsComponentUpdate();
}

void KESystemMakerContentHostView::setRootRowModels(std::vector<KESystemRowRef> rows) {
    if (rows.empty()) {
        setSelectedMakerDocumentIndex(KENotFound);
    }
    if (rows == rootRowModels_) {
        return;
    }
    rootRowModels_ = std::move(rows);
    setNeedsComponentUpdate();
}

void KESystemMakerContentHostView::setEditingIdentifier(std::optional<std::string> identifier) {
    if (identifier == editingIdentifier_) {
        return;
    }
    editingIdentifier_ = std::move(identifier);
    setNeedsComponentUpdate();
}

void KESystemMakerContentHostView::setSelectedMakerDocumentIndex(std::uint64_t index) {
    if (index == selectedMakerDocumentIndex_) {
        return;
    }
    selectedMakerDocumentIndex_ = index;
    setNeedsComponentUpdate();
}

void KESystemMakerContentHostView::setUpdatingComponentsFromMakerDocs(bool updating) {
    if (updating == updatingComponentsFromMakerDocs_) {
        return;
    }
    updatingComponentsFromMakerDocs_ = updating;
    setNeedsComponentUpdate();
}

// ======== The tree

QWComponentRef KESystemMakerContentHostView::buildComponentFromInputs() {
    const KESystemInfoModelRef info = model_ ? model_->info() : nullptr;
    const auto text = [&](const std::optional<std::string>& (KESystemInfoModel::*field)() const) {
        return info ? (info.get()->*field)() : std::optional<std::string>();
    };
    // Icons are decoded once per image object: the tree is rebuilt at every keystroke in a field.
    std::map<KEImageRef, QImage> decoded;
    ShownIcons icons;
    if (info && info->iconImagesByScale()) {
        for (const auto& [key, image] : *info->iconImagesByScale()) {
            if (!image) {
                continue;
            }
            const auto cached = decodedIcons_.find(image);
            const QImage& shown = decoded[image] = cached != decodedIcons_.end() ? cached->second : KEQImageOfImage(*image);
            icons[key] = shown;
        }
    }
    decodedIcons_ = std::move(decoded);

    auto left = QWStackLayoutComponent::newWithView(
        {}, {}, columnStyle(),
        {{.component = makeEditableRow("Name", text(&KESystemInfoModel::name), "name", 1, editingIdentifier_)},
         {.component = makeEditableRow("System Identifier", text(&KESystemInfoModel::system), "system", 1,
                                       editingIdentifier_)},
         {.component = makeEditableRow("Author", text(&KESystemInfoModel::author), "author", 1, editingIdentifier_)},
         {.component = makeEditableRow("Version", text(&KESystemInfoModel::version), "version", 1, editingIdentifier_)}});
    auto right = QWStackLayoutComponent::newWithView(
        {}, {}, columnStyle(),
        {{.component = makeEditableImageRow("Large (40x40 points)", icons, true)},
         {.component = makeEditableImageRow("Small (20x20 points)", icons, false)}});
    auto description = makeEditableRow("Description", text(&KESystemInfoModel::detailedDescription), "description", 3,
                                       editingIdentifier_);

    auto list = makerDocumentListComponent(rootRowModels_, selectedMakerDocumentIndex_, rowProvider_);
    auto area = QWOverlayLayoutComponent::newWithComponent(
        list, updatingComponentsFromMakerDocs_ ? refreshingComponentsComponent() : nullptr);
    auto bar = makerDocumentAddRemoveButtonsComponent(model_ ? model_->exportedComponentCount() : 0,
                                                      selectedMakerDocumentIndex_ != KENotFound);
    auto components = makeRowWithFooter("Components", area, bar);

    auto root = QWStackLayoutComponent::newWithView({}, {}, columnStyle(),
                                                    {{.component = makeTwoColumnRow(left, right)},
                                                     {.component = description},
                                                     {.component = components, .flexGrow = true, .flexShrink = true}});
    return QWInsetComponent::newWithInsets({20, 20, 20, 20}, root);
}

QWComponentRef KESystemMakerContentHostView::componentWithModel(const KESystemRowRef& row, bool selected) const {
    if (!row) {
        return nullptr;
    }
    switch (row->type()) {
    case KESystemRowType::Document:
        return KESystemMakerRowComponent::newWithURL(row->URL(), row->expanded(), selected);
    case KESystemRowType::Component:
        return KESystemMakerComponentRowComponent::newWithName(row->name(), row->prototype(), row->platform(),
                                                               row->identifier(), row->isValid(), row->isExported(),
                                                               selected);
    }
    return nullptr;
}

// ======== Text fields

void KESystemMakerContentHostView::valueChangedText(const QWComponent& component, const std::string& text) {
    const std::string identifier = fieldIdentifier(component);
    const QWResponderRef sender(static_cast<QObject*>(this));
    if (editingIdentifier_ != identifier) {
        ke_sendAction<&KESystemMakerComponentResponder::systemMakerDidBeginEditingValueWithIdentifier>(sender,
                                                                                                       identifier);
    }
    const auto& selectors = selectorsByIdentifier();
    if (const auto found = selectors.find(identifier); found != selectors.end()) {
        found->second(sender, text);
    }
}

bool KESystemMakerContentHostView::valuePreventNewLinesCommand(const QWComponent& component, KETextCommand command) {
    if (command == KETextCommand::insertNewline || command == KETextCommand::cancelOperation) {
        valueEndedEditing(component);
        return true;
    }
    return false;
}

bool KESystemMakerContentHostView::valueAllowNewLinesCommand(const QWComponent& component, KETextCommand command) {
    if (command == KETextCommand::cancelOperation) {
        valueEndedEditing(component);
        return true;
    }
    return false;
}

void KESystemMakerContentHostView::valueEndedEditing(const QWComponent& component) {
    ke_sendAction<&KESystemMakerComponentResponder::systemMakerDidEndEditingValueWithIdentifier>(
        QWResponderRef(static_cast<QObject*>(this)), fieldIdentifier(component));
}

void KESystemMakerContentHostView::valueBeganEditing(const QWComponent&) {}

// ======== Image wells

std::vector<std::string> KESystemMakerContentHostView::allowedFileExtensionsForImageView(KEImageView&) {
    return KPlatformFileTypes::imageTypes();
}

QStringList KESystemMakerContentHostView::allowedPastedDataContentTypesForImageView(KEImageView&) {
    return {QStringLiteral("image/png"), QStringLiteral("image/jpeg"), QStringLiteral("image/tiff"),
            QStringLiteral("application/x-qt-image")};
}

void KESystemMakerContentHostView::imageViewUpdatedResourceWithURL(KEImageView& imageView, const QUrl& fileURL) {
    const KEImageRef image =
        fileURL.isLocalFile()
            ? KESystemMakerIconFromFile(fileURL.toLocalFile().toStdString(), imageView.objectName().toStdString())
            : nullptr;
    sendIcon(image, imageView);
}

void KESystemMakerContentHostView::imageViewUpdatedResourceWithData(KEImageView& imageView, const QByteArray& data,
                                                                    const QString&) {
    sendIcon(KESystemMakerIconFromData(data, imageView.objectName().toStdString()), imageView);
}

void KESystemMakerContentHostView::imageViewDidDeleteResource(KEImageView& imageView) {
    sendIcon(nullptr, imageView);
}

void KESystemMakerContentHostView::sendIcon(const KEImageRef& image, const KEImageView& well) {
    ke_sendAction<&KESystemMakerComponentResponder::systemMakerDidUpdateIcon>(
        QWResponderRef(static_cast<QObject*>(this)), image, well.objectName().toStdString());
}

// ======== The list

std::set<std::size_t>
KESystemMakerContentHostView::tableViewSelectionIndexesForProposedSelection(QWMTableView&,
                                                                            const std::set<std::size_t>& proposed) {
    if (!proposed.empty() && *proposed.begin() < rootRowModels_.size()) {
        setSelectedMakerDocumentIndex(*proposed.begin());
    } else {
        setSelectedMakerDocumentIndex(KENotFound);
    }
    return proposed;
}

void KESystemMakerContentHostView::doubleClickedListItem(QWMTableView& tableView) {
    const std::set<std::size_t>& selected = tableView.selectedRowIndexes();
    if (selected.empty() || *selected.begin() >= rootRowModels_.size()) {
        return;
    }
    const KESystemRowRef& row = rootRowModels_[*selected.begin()];
    if (row && row->type() == KESystemRowType::Document) {
        ke_sendAction<&KESystemMakerComponentResponder::systemMakerDidRequestToEditMakerDocumentWithURL>(
            QWResponderRef(static_cast<QObject*>(this)), row->URL());
    }
}

void KESystemMakerContentHostView::addMakerDocumentClicked(const QWComponent&) {
    ke_sendAction<&KESystemMakerComponentResponder::systemMakerDidAddComponentMakerDocument>(
        QWResponderRef(static_cast<QObject*>(this)));
}

void KESystemMakerContentHostView::removeMakerDocumentClicked(const QWComponent&) {
    ke_sendAction<&KESystemMakerComponentResponder::systemMakerDidRemoveComponentMakerDocumentAtIndex>(
        QWResponderRef(static_cast<QObject*>(this)), selectedMakerDocumentIndex_);
}

void KESystemMakerContentHostView::systemMakerRowToggledExpansion(const KESystemMakerRowComponent& row) {
    ke_sendAction<&KESystemMakerComponentResponder::systemMakerDidToggleExpansionOfMakerWithURL>(
        QWResponderRef(static_cast<QObject*>(this)), row.URL());
}

void KESystemMakerContentHostView::systemMakerComponentRowToggledExport(const KESystemMakerComponentRowComponent& row) {
    ke_sendAction<&KESystemMakerComponentResponder::systemMakerDidToggleExportOfComponentWithIdentifier>(
        QWResponderRef(static_cast<QObject*>(this)), row.identifier());
}
