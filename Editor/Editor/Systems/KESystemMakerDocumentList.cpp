#include "Systems/KESystemMakerDocumentList.h"

#include "LayerHierarchy/Components/KEDisclosureArrowComponent.h"
#include "LayerHierarchy/Components/Preview/KETypedViewAttribute.h"
#include "Model/KEEditorFocus.h"
#include "SharedViews/KEActionProxy.h"
#include "SharedViews/KEColors.h"
#include "SharedViews/KEFonts.h"
#include "SharedViews/KESpinnerView.h"
#include "SharedViews/KEStyle.h"

#include "Quiltwork/button_component.h"
#include "Quiltwork/center_layout_component.h"
#include "Quiltwork/component_attributes.h"
#include "Quiltwork/image_component.h"
#include "Quiltwork/inset_component.h"
#include "Quiltwork/qt_values.h"
#include "Quiltwork/stack_layout_component.h"
#include "Quiltwork/text_label_component.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QPainter>
#include <QPalette>
#include <QScrollArea>
#include <QTimer>

#include <cmath>
#include <numbers>

using namespace kelvo::quiltwork;
namespace fs = std::filesystem;

namespace {

QString localized(const char* text) {
    return QCoreApplication::translate("KESystemMakerContentHostView", text);
}

QWColor qwColor(const QColor& color) {
    return QWColor{color.redF(), color.greenF(), color.blueF(), color.alphaF()};
}

// The platform's text colours, from the application's palette.
QWColor controlTextColor() {
    return qwColor(QApplication::palette().color(QPalette::Active, QPalette::Text));
}
QWColor disabledControlTextColor() {
    return qwColor(QApplication::palette().color(QPalette::Disabled, QPalette::Text));
}
QWColor secondaryLabelColor() {
    return qwColor(QApplication::palette().color(QPalette::Active, QPalette::PlaceholderText));
}
constexpr QWColor kWhite{1, 1, 1, 1};

QWComponentSize fixedSize(double width, double height) {
    return {.width = QWRelativeDimension::points(width), .height = QWRelativeDimension::points(height)};
}

QWComponentRef label(std::string text, std::optional<QWFont> font, std::optional<QWColor> color) {
    QWMTextLabelComponentAttrs attrs;
    attrs.text = std::move(text);
    attrs.font = std::move(font);
    attrs.color = color;
    attrs.lineBreakMode = QWLineBreakMode::TruncatingTail;
    return QWMTextLabelComponent::newWithTextAttributes(std::move(attrs), {}, {});
}

// The desktop's icon for the file at its usual size, or its icon of a plain file when it has none for it. A
// composition saved as a package folder is one document, so it never takes the desktop's folder icon.
QWImageRef documentIcon(const fs::path& url) {
    static QFileIconProvider provider;
    const QFileInfo info(QString::fromStdString(url.string()));
    QIcon icon = info.isDir() ? QIcon() : provider.icon(info);
    if (icon.isNull() || icon.availableSizes().isEmpty()) {
        icon = provider.icon(QAbstractFileIconProvider::File);
    }
    return QWImageWithQImage(icon.pixmap(32, 32).toImage());
}

// The small images of the bar's buttons, drawn like the platform's add and remove templates.
QWImageRef buttonImage(bool add) {
    QImage image(QSize(16, 16) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QApplication::palette().color(QPalette::ButtonText), 1.5));
    painter.drawLine(QPointF(4, 8), QPointF(12, 8));
    if (add) {
        painter.drawLine(QPointF(8, 4), QPointF(8, 12));
    }
    painter.end();
    return QWImageWithQImage(image);
}

// The bezel of the bar's buttons (the small square style, 10): a small square button of the bar's height.
QWViewAttributeValueMap::Entry bezelStyle(std::int64_t style) {
    return KETypedViewAttribute<QAbstractButton, std::int64_t>("setBezelStyle:", style,
                                                               [](QAbstractButton& button, const std::int64_t&) {
                                                                   button.setFixedSize(24, 21);
                                                               });
}

// A key that clicks the button wherever the focus is in its window, unless a text field or an image well
// takes the key first (they accept it as a shortcut override).
QWViewAttributeValueMap::Entry keyEquivalent(std::string key) {
    return KETypedViewAttribute<QAbstractButton, std::string>(
        "setKeyEquivalent:", std::move(key), [](QAbstractButton& button, const std::string& value) {
            button.setShortcut(value == "\b" ? QKeySequence(Qt::Key_Backspace) : QKeySequence(QString::fromStdString(value)));
        });
}

QWComponentRef barButton(bool add, bool enabled) {
    QWViewAttributeValueMap attributes{
        bezelStyle(10),
        {QWViewAttribute("setImage:"), buttonImage(add)},
        {QWViewAttribute("setEnabled:"), enabled},
        QWComponentActionAttribute(add ? QWComponentAction::of<&KESystemMakerDocumentListActions::addMakerDocumentClicked>()
                                       : QWComponentAction::of<&KESystemMakerDocumentListActions::removeMakerDocumentClicked>()),
    };
    attributes.set(QWViewAttribute("setObjectName:"), std::string(add ? "addMakerDocument" : "removeMakerDocument"));
    if (!add) {
        attributes.set(keyEquivalent("\b").first, std::string("\b"));
    }
    return QWMButtonComponent::newWithTitle("", QWMButtonType::MomentaryPushIn, std::move(attributes),
                                            fixedSize(24, 21));
}

// The table's scroll view: a vertical scroller that shows while scrolling (the overlay style) and a bezel.
QWViewAttributeValueMap scrollViewAttributes() {
    return {
        KETypedViewAttribute<QScrollArea, bool>("setHasVerticalScroller:", true,
                                                [](QScrollArea& area, const bool& shown) {
                                                    area.setVerticalScrollBarPolicy(shown ? Qt::ScrollBarAsNeeded
                                                                                          : Qt::ScrollBarAlwaysOff);
                                                }),
        KETypedViewAttribute<QScrollArea, std::int64_t>("setBorderType:", 2,
                                                        [](QScrollArea& area, const std::int64_t& type) {
                                                            area.setFrameStyle(type == 2 ? QFrame::StyledPanel | QFrame::Sunken
                                                                                         : QFrame::NoFrame);
                                                        }),
    };
}

} // namespace

KESystemMakerDocumentListActions::~KESystemMakerDocumentListActions() = default;
KESystemMakerRowActions::~KESystemMakerRowActions() = default;
KESystemMakerComponentRowActions::~KESystemMakerComponentRowActions() = default;

std::string KESystemMakerDocumentDisplayName(const fs::path& url) {
    return url.filename().has_extension() ? url.stem().string() : url.filename().string();
}

std::string KESystemMakerExportingText(std::uint64_t exportedCount) {
    return localized("Exporting %1 component%2")
        .arg(static_cast<qulonglong>(exportedCount))
        .arg(exportedCount == 1 ? QString() : QStringLiteral("s"))
        .toStdString();
}

std::string KESystemMakerInvalidComponentNotice() {
    return localized("This component needs to be added to the system").toStdString();
}

// ======== Document row

KESystemMakerRowComponent::KESystemMakerRowComponent(QWComponentRef child, fs::path url)
    : QWCompositeComponent({}, std::move(child)), url_(std::move(url)) {}

std::shared_ptr<const KESystemMakerRowComponent> KESystemMakerRowComponent::newWithURL(const fs::path& url,
                                                                                       bool expanded, bool selected) {
    const QColor arrowColor = KEColors::oveSidebarTextColor().qColor();
    auto arrow = KEDisclosureArrowComponent::newWithPath(
        KEStyle::disclosureTrianglePath(), QWComponentAction::of<&KESystemMakerRowActions::toggleSystemExpansion>(),
        3 * std::numbers::pi / 2, std::numbers::pi, expanded ? 1 : 0, arrowColor, fixedSize(15, 17));
    auto icon = QWImageComponent::newWithImage(documentIcon(url), {}, {});
    auto name = label(KESystemMakerDocumentDisplayName(url), std::nullopt, selected ? kWhite : controlTextColor());
    auto stack = QWStackLayoutComponent::newWithView(
        {}, {.width = QWRelativeDimension::percent(1), .height = QWRelativeDimension::points(44)},
        {.direction = QWStackLayoutDirection::Horizontal,
         .justifyContent = QWStackLayoutJustifyContent::End,
         .alignItems = QWStackLayoutAlignItems::Center},
        {{.component = arrow, .spacingBefore = -3},
         {.component = icon, .spacingBefore = 6, .spacingAfter = 10},
         {.component = name, .flexGrow = true, .flexShrink = true}});
    auto inset = QWInsetComponent::newWithInsets({4, 4, 4, 4}, stack);
    return std::make_shared<const KESystemMakerRowComponent>(inset, url);
}

void KESystemMakerRowComponent::toggleSystemExpansion(const QWComponent&) {
    ke_sendAction<&KESystemMakerDocumentListActions::systemMakerRowToggledExpansion>(QWResponderRef(this), *this);
}

// ======== Component row

KESystemMakerComponentRowComponent::KESystemMakerComponentRowComponent(QWComponentRef child, std::uint64_t identifier)
    : QWCompositeComponent({}, std::move(child)), identifier_(identifier) {}

std::shared_ptr<const KESystemMakerComponentRowComponent>
KESystemMakerComponentRowComponent::newWithName(const std::string& name, const std::string& prototype,
                                                const std::optional<std::string>& platform, std::uint64_t identifier,
                                                bool valid, bool exported, bool selected) {
    QWViewAttributeValueMap checkAttributes{
        {QWViewAttribute("setEnabled:"), valid},
        {QWViewAttribute("setState:"), std::int64_t{exported ? 1 : 0}},
        QWComponentActionAttribute(QWComponentAction::of<&KESystemMakerComponentRowActions::toggleExport>()),
    };
    auto check = QWMButtonComponent::newWithTitle("", QWMButtonType::Switch, std::move(checkAttributes), {});

    const QWColor nameColor = !valid ? disabledControlTextColor() : selected ? kWhite : controlTextColor();
    const QWColor secondaryColor = selected ? kWhite : secondaryLabelColor();
    auto texts = QWStackLayoutComponent::newWithView(
        {}, {}, {.alignItems = QWStackLayoutAlignItems::Stretch},
        {{.component = label(name, std::nullopt, nameColor), .flexGrow = true, .flexShrink = true},
         {.component = label(valid ? prototype : KESystemMakerInvalidComponentNotice(),
                             KEFonts::oveSmallSystemControlFont(), secondaryColor),
          .flexGrow = true,
          .flexShrink = true}});
    auto platformLabel = label(platform.value_or(""), std::nullopt, secondaryColor);

    static const QWViewClass plainView("KEView", [] { return static_cast<QWidget*>(new QWidget); });
    auto stack = QWStackLayoutComponent::newWithView(
        {plainView, {}}, {.width = QWRelativeDimension::percent(1), .height = QWRelativeDimension::points(40)},
        {.direction = QWStackLayoutDirection::Horizontal, .alignItems = QWStackLayoutAlignItems::Center},
        {{.component = check, .spacingBefore = 6},
         {.component = texts, .flexGrow = true, .flexShrink = true},
         {.component = platformLabel, .alignSelf = QWStackLayoutAlignSelf::Center}});
    auto inset = QWInsetComponent::newWithInsets({0, 40, 0, 0}, stack);
    return std::make_shared<const KESystemMakerComponentRowComponent>(inset, identifier);
}

void KESystemMakerComponentRowComponent::toggleExport(const QWComponent&) {
    ke_sendAction<&KESystemMakerDocumentListActions::systemMakerComponentRowToggledExport>(QWResponderRef(this), *this);
}

// ======== Builders

QWComponentRef makerDocumentListComponent(const std::vector<KESystemRowRef>& rows, std::uint64_t selectedIndex,
                                          std::shared_ptr<const QWMTableComponentCellProvider> rowProvider) {
    QWViewAttributeValueMap tableAttributes;
    const auto [delegate, delegateSelectors] = QWComponentDelegateAttribute(
        "setDelegate:", {&QWSelector::of<&QWMTableViewSelectionProposal::tableViewSelectionIndexesForProposedSelection>()});
    tableAttributes.set(delegate, delegateSelectors);
    const auto [target, targetSelectors] =
        QWComponentDelegateAttribute("setTarget:", {&QWSelector::of<&QWMTableViewDoubleClick::tableViewDoubleClicked>()});
    tableAttributes.set(target, targetSelectors);

    std::vector<QWOpaqueValue> models(rows.begin(), rows.end());
    std::set<std::size_t> selection;
    if (selectedIndex != KENotFound) {
        selection.insert(static_cast<std::size_t>(selectedIndex));
    }
    return QWMTableComponent::newWithScrollView(
        {{}, scrollViewAttributes()}, {{}, std::move(tableAttributes)}, std::move(models), std::move(selection),
        std::move(rowProvider), {.width = QWRelativeDimension::percent(1), .height = QWRelativeDimension::points(300)});
}

QWComponentRef refreshingComponentsComponent() {
    static const QWViewClass spinnerClass("KESpinnerView",
                                          [] { return static_cast<QWidget*>(new KESpinnerView); });
    auto spinner = QWComponent::newWithView(
        {spinnerClass,
         {KETypedViewAttribute<KESpinnerView, bool>("startAnimation:", true,
                                                              [](KESpinnerView& view, const bool& animate) {
                                                                  animate ? view.startAnimation() : view.stopAnimation();
                                                              })}},
        fixedSize(32, 30));
    auto text = label(localized("Refreshing Component List.").toStdString(), KEFonts::oveRegularSystemControlFont(),
                      std::nullopt);
    auto stack = QWStackLayoutComponent::newWithView({}, {}, {.alignItems = QWStackLayoutAlignItems::Center},
                                                     {{.component = spinner, .spacingAfter = 8}, {.component = text}});
    return QWCenterLayoutComponent::newWithCenteringOptions(QWCenterLayoutComponentCenteringXY,
                                                            QWCenterLayoutComponentSizingDefault, stack, {});
}

QWComponentRef makerDocumentAddRemoveButtonsComponent(std::uint64_t exportedCount, bool removeEnabled) {
    auto text = label(KESystemMakerExportingText(exportedCount), KEFonts::oveRegularSystemControlFont(), std::nullopt);
    return QWStackLayoutComponent::newWithView(
        {}, {.width = QWRelativeDimension::percent(1), .height = QWRelativeDimension::points(21)},
        {.direction = QWStackLayoutDirection::Horizontal,
         .justifyContent = QWStackLayoutJustifyContent::End,
         .alignItems = QWStackLayoutAlignItems::Stretch},
        {{.component = text, .flexGrow = true},
         {.component = barButton(false, removeEnabled), .spacingAfter = 10},
         {.component = barButton(true, true), .spacingAfter = 6}});
}
