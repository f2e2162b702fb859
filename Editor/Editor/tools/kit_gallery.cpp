// kit-gallery: one window with the interface kit's components (a form of editable text fields, a combo
// box and editable table row cells, unselected and on a selected row, a split view holding a tab page and a table toolbar) beside the
// patch node colours and the layer icons in every place of display; below them a scroll component with a
// legacy scroll bar, popover dividers in a row and a column, and a popover menu open under a button with
// its second item hovered.
//
// Usage: kit-gallery [--screenshot FILE]
// With --screenshot it writes a PNG of the window to FILE and quits (run it with QT_QPA_PLATFORM=offscreen
// where there is no display); without, it stays open.

#include "SharedViews/KEColors.h"
#include "SharedViews/KEComboBoxComponent.h"
#include "SharedViews/KEEditableTableRowTextFieldComponent.h"
#include "SharedViews/KEEditableTextComponent.h"
#include "SharedViews/KEEditorForm.h"
#include "SharedViews/KEFonts.h"
#include "SharedViews/KELayerIcons.h"
#include "SharedViews/KEPopoverDivider.h"
#include "SharedViews/KEPopoverMenuController.h"
#include "SharedViews/KEScrollComponent.h"
#include "SharedViews/KESplitView.h"
#include "SharedViews/KESplitViewComponent.h"
#include "SharedViews/KEStyle.h"
#include "SharedViews/KETabPageComponent.h"
#include "SharedViews/KETableRow.h"

#include "Paneware/KEPopover.h"
#include "Paneware/KEScrollView.h"
#include "Paneware/KEView.h"

#include "Quiltwork/build_component.h"
#include "Quiltwork/inset_component.h"
#include "Quiltwork/mount.h"
#include "Quiltwork/qt_values.h"
#include "Quiltwork/stack_layout_component.h"
#include "Quiltwork/text_label_component.h"

#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace kelvo::quiltwork;

namespace {

// Paints the theme: patch node colours and layer icons.
class ThemePanel : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), KEColors::oveSolidBackground().qColor());
        painter.setPen(Qt::white);
        painter.drawText(12, 20, QStringLiteral("Patch colours (input, default, output, output off, loop, search, experimental)"));
        const struct {
            KEPatchColor color;
            bool enabled;
        } nodes[] = {{KEPatchColorInput, true},  {KEPatchColorDefault, true},     {KEPatchColorOutput, true},
                     {KEPatchColorOutput, false}, {KEPatchColorLoop, true},       {KEPatchColorSearchResult, true},
                     {KEPatchColorExperimental, true}};
        double x = 12;
        for (const auto& node : nodes) {
            const KEPatchColors colors = patchColors(node.color, node.enabled);
            const QRectF body(x, 32, 70, 56);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.background->brush());
            painter.drawRoundedRect(body, KEStyle::patchCornerRadius(), KEStyle::patchCornerRadius());
            painter.setBrush(colors.title->brush());
            painter.drawRect(QRectF(x, 32, 70, 16));
            if (colors.preview != nullptr) {
                painter.setBrush(colors.preview->brush());
                painter.drawRect(QRectF(x, 70, 70, 18));
            }
            painter.setPen(QPen(selectionOutlineColor(node.color, node.enabled).qColor(), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(body.adjusted(-2, -2, 2, 2), 6, 6);
            x += 84;
        }
        painter.setPen(Qt::white);
        painter.drawText(12, 116, QStringLiteral("Layer icons: layer, patch, insert layer, selected layer, menu item"));
        const char* prototypes[] = {"builtin.layer.fill",     "builtin.layer.gradient",   "builtin.layer.image",
                                    "builtin.layer.video",    "builtin.layer.layer",      "builtin.layer.shape",
                                    "builtin.layer.rectangle", "lattix.layer.progressRing", "builtin.layer.text",
                                    "builtin.layer.roundRect", "builtin.layer.circle",    "builtin.layer.particle",
                                    "builtin.hitArea",        "lattix.layer.viewfinder",  "builtin.layer.sublayerPlaceholder",
                                    "ov.motif.card",          "ios.switch",               "material.chip",
                                    "some.patch",             ""};
        double y = 128;
        for (KEPreviewContext context : {KEPreviewContextLayer, KEPreviewContextPatch, KEPreviewContextInsertLayer,
                                         KEPreviewContextSelectedLayer, KEPreviewContextMenuItem}) {
            // Each place's tint on the background it is drawn on.
            if (context == KEPreviewContextSelectedLayer) {
                painter.fillRect(QRectF(8, y - 4, width() - 16, 24), KEColors::oveAccentColor().qColor());
            } else if (context == KEPreviewContextMenuItem || context == KEPreviewContextLayer) {
                painter.fillRect(QRectF(8, y - 4, width() - 16, 24), KEColors::oveSidebarBackgroundColor().qColor());
            }
            double iconX = 12;
            for (const char* prototype : prototypes) {
                const QImage icon =
                    KELayerIcons::ke_imageForPrototype(std::string(prototype), std::nullopt, std::nullopt, nullptr, context);
                painter.drawImage(QPointF(iconX, y), icon);
                iconX += icon.deviceIndependentSize().width() + 6;
            }
            y += context == KEPreviewContextInsertLayer ? 48 : context == KEPreviewContextPatch ? 28 : 24;
        }
    }
};

QWMTextLabelComponentAttrs text(const std::string& value, double size = 12) {
    QWMTextLabelComponentAttrs attrs;
    attrs.text = value;
    attrs.font = QWFont::systemFont(size);
    attrs.color = QWColor{0, 0, 0, 0.85};
    return attrs;
}

QWComponentRef field(const std::string& value, const std::string& identifier, bool focused) {
    KEEditableTextComponentStyle style;
    style.hoverBackgroundColor = KEColors::oveSidebarTextHoverBackground().color;
    style.editingBackgroundColor = QWColor{1, 1, 1, 1};
    return KEEditableTextComponent::newWithTextAttributes(text(value), {}, style, identifier, true, true, focused,
                                                          focused, {}, {}, {});
}

QWComponentRef kit() {
    const QWMTextLabelComponentAttrs titles = text("", 12);
    QWMTextLabelComponentAttrs subtitles = text("", 10);
    subtitles.color = QWColor{0, 0, 0, 0.5};
    const auto columns = KEEditorFormMultiColumnComponent::newWithFieldTitleAttributes(
        titles, subtitles, {1, 0.4, 8},
        {{"Width", std::nullopt, field("320", "width", false)}, {"Height", std::nullopt, field("480", "height", false)}});
    const auto combo = KEComboBoxComponent::newWithView({}, text("iOS"), {{"iOS", 1}, {"Android", 2}, {"Web", 3}}, {},
                                                        {}, {}, true, false, {});
    // Table row cells at a table's row height. A selected row's cell draws light text on the selection colour,
    // which the table paints behind the row.
    QWComponentSize rowSize;
    rowSize.height = QWRelativeDimension::points(20);
    const auto rowCell =
        KEEditableTableRowTextFieldComponent::newWithText("Option one", "row", false, false, {}, {}, rowSize);
    const auto selectedRowCell = QWStackLayoutComponent::newWithView(
        {QWViewClass("KEView", [] { return new KEView; }),
         {{QWViewAttribute("setBackgroundColor:"), KEColors::oveAccentColor().color}}},
        {}, {QWStackLayoutDirection::Vertical, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Stretch},
        {{.component =
              KEEditableTableRowTextFieldComponent::newWithText("Option two", "selectedRow", true, false, {}, {}, rowSize)}});
    const auto form = KEEditorFormComponent::newWithView(
        {}, {0, 0.35, 8}, titles, subtitles,
        {{"Name", std::nullopt, field("Card prototype", "name", true)},
         {"Author", "Who made it", field("A. Designer", "author", false)},
         {"Platform", std::nullopt, combo},
         {"Size", std::nullopt, columns},
         {"Row cell", "not selected", rowCell},
         {"Selected row", "its cell, not editing", selectedRowCell}},
        {});
    QWComponentSize toolbarSize;
    toolbarSize.width = QWRelativeDimension::percent(1);
    toolbarSize.height = QWRelativeDimension::points(20);
    // Add, and remove (disabled: no option is selected).
    const auto toolbar = KETableViewToolbarComponent::newWithView(
        {},
        {{nullptr, KETableViewToolbarComponent::addImage(), true, {}},
         {nullptr, KETableViewToolbarComponent::removeImage(), false, {}}},
        toolbarSize);
    const auto tabs = KETabPageComponent::newWithView(
        {}, {{toolbar, "Toolbar"}, {nullptr, "Examples"}, {nullptr, "About"}}, 0);
    return KESplitViewComponent::newWithView({QWViewClass("KESplitView",
                                                          [] {
                                                              auto* split = new KESplitView;
                                                              split->setOrientation(Qt::Vertical);
                                                              split->setHandleWidth(1);
                                                              return split;
                                                          }),
                                              {}},
                                             {}, {0},
                                             {{form, QWRelativeDimension::percent(0.6)},
                                              {tabs, QWRelativeDimension::percent(0.4)}});
}

// A scroll component with a legacy scroll bar beside twenty rows, and popover dividers between labels in
// a row and in a column.
QWComponentRef scrollingAndDividers() {
    std::vector<QWStackLayoutComponentChild> lines;
    for (int i = 1; i <= 20; ++i) {
        lines.push_back({.component = QWInsetComponent::newWithInsets(
                             {2, 8, 2, 8}, QWMTextLabelComponent::newWithTextAttributes(
                                               text("Scrolled row " + std::to_string(i)), {}, {}))});
    }
    const auto list = QWStackLayoutComponent::newWithView(
        {}, {}, {QWStackLayoutDirection::Vertical, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Stretch},
        std::move(lines));
    QWComponentSize scrollSize;
    scrollSize.width = QWRelativeDimension::points(200);
    scrollSize.height = QWRelativeDimension::points(220);
    const auto scroll = KEScrollComponent::newWithDocument(
        list,
        {QWViewClass("KEScrollView",
                     [] {
                         auto* view = new KEScrollView;
                         view->setFrameShape(QFrame::NoFrame);
                         view->setHasHorizontalScroller(false);
                         return view;
                     }),
         {{QWViewAttribute("setHasVerticalScroller:"), true},
          {QWViewAttribute("setBackgroundColor:"), KEColors::ovePatchPickerPopoverBackground().color}}},
        KEScrollAxisVertical, scrollSize);

    const auto label = [](const char* value) {
        return QWInsetComponent::newWithInsets({6, 10, 6, 10}, QWMTextLabelComponent::newWithTextAttributes(text(value), {}, {}));
    };
    QWComponentSize rowSize;
    rowSize.height = QWRelativeDimension::points(60);
    const auto row = QWStackLayoutComponent::newWithView(
        {QWViewClass("KEView", [] { return new KEView; }),
         {{QWViewAttribute("setBackgroundColor:"), KEColors::ovePopoverBackground().color}}},
        rowSize, {QWStackLayoutDirection::Horizontal, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Stretch},
        {{.component = label("Inset")},
         {.component = KEPopoverDivider(QWStackLayoutDirection::Horizontal)},
         {.component = label("Full")},
         {.component = KEFullContentPopoverDivider(QWStackLayoutDirection::Horizontal)},
         {.component = label("Dividers")}});
    const auto column = QWStackLayoutComponent::newWithView(
        {QWViewClass("KEView", [] { return new KEView; }),
         {{QWViewAttribute("setBackgroundColor:"), KEColors::ovePopoverBackground().color}}},
        {}, {QWStackLayoutDirection::Vertical, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Stretch},
        {{.component = label("Section one")},
         {.component = KEPopoverDivider(QWStackLayoutDirection::Vertical)},
         {.component = label("Section two")},
         {.component = KEFullContentPopoverDivider(QWStackLayoutDirection::Vertical)},
         {.component = label("Section three")}});
    const auto dividers = QWStackLayoutComponent::newWithView(
        {}, {}, {QWStackLayoutDirection::Vertical, 16, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Start},
        {{.component = row}, {.component = column, .spacingBefore = 16}});
    return QWStackLayoutComponent::newWithView(
        {}, {}, {QWStackLayoutDirection::Horizontal, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Start},
        {{.component = scroll}, {.component = dividers, .spacingBefore = 24}});
}

std::vector<KEMenuItem> menuItems() {
    return {{"Tap", true, {}, KEMenuItemTypeItem},
            {"Long Press", true, {}, KEMenuItemTypeItem},
            {"Hover", false, {}, KEMenuItemTypeItem},
            {{}, false, {}, KEMenuItemTypeSeparator},
            {"Outputs", true, {}, KEMenuItemTypeCategoryTitle},
            {"Touch Down", true, {}, KEMenuItemTypeItem},
            {"Touch Up", true, {}, KEMenuItemTypeItem}};
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const char* screenshot = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            screenshot = argv[++i];
        } else {
            std::fprintf(stderr, "usage: kit-gallery [--screenshot FILE]\n");
            return 2;
        }
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("Interface kit gallery"));
    window.resize(1080, 720);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, KEColors::oveSidebarBackgroundColor().qColor());
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    auto* components = new QWidget(&window);
    components->setGeometry(0, 0, 420, 460);
    auto* theme = new ThemePanel(&window);
    theme->setGeometry(420, 0, 660, 460);
    auto* lower = new QWidget(&window);
    lower->setGeometry(10, 470, 640, 240);
    auto* anchor = new QPushButton(QStringLiteral("Interaction"), &window);
    anchor->setGeometry(760, 480, 140, 28);
    window.show();

    const QWBuildComponentResult built = QWBuildComponent(nullptr, {}, kit);
    const QWMountedComponents mounted =
        QWMountComponentLayout(built.component->layoutThatFits(QWSizeRange::exact({400, 440}), {400, 440}), components,
                               {}, nullptr);
    components->move(10, 10);
    const QWBuildComponentResult lowerBuilt = QWBuildComponent(nullptr, {}, scrollingAndDividers);
    const QWMountedComponents lowerMounted = QWMountComponentLayout(
        lowerBuilt.component->layoutThatFits(QWSizeRange::make({}, {640, 240}), {640, 240}), lower, {}, nullptr);

    // The menu as its owners show it: under the clicked view, here with "Long Press" hovered.
    const std::unique_ptr<KEPopoverMenuController> menu = KEPopoverMenuController::newWithItems(menuItems());
    menu->setSelectedIndex(1);
    auto* popover = new KEPopover(&window);
    popover->setContentViewController(menu->view());
    popover->showRelativeToRect(anchor->rect(), anchor, KERectEdge::maxY);

    if (screenshot == nullptr) {
        const int result = QApplication::exec();
        QWUnmountComponents(lowerMounted);
        QWUnmountComponents(mounted);
        return result;
    }
    QTimer::singleShot(50, [&] {
        // The popover is a window of its own: drawn over the window where it stands.
        QImage image = window.grab().toImage();
        {
            QPainter painter(&image);
            painter.drawImage(popover->mapToGlobal(QPoint()) - window.mapToGlobal(QPoint()), popover->grab().toImage());
        }
        const bool written = image.save(QString::fromLocal8Bit(screenshot), "PNG");
        if (!written) {
            std::fprintf(stderr, "kit-gallery: could not write %s\n", screenshot);
        }
        QApplication::exit(written ? 0 : 1);
    });
    const int result = QApplication::exec();
    QWUnmountComponents(lowerMounted);
    QWUnmountComponents(mounted);
    return result;
}
