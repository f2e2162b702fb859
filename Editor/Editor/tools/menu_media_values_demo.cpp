// menu-media-values-demo: the enum, layer reference and media editors through real port value hosts, once as
// a patch node shows them and once as the layer inspector does: an enum input, an enum output, an enum value
// beyond its options, a layer reference, a reference to a layer no row lists, a picture, a video without
// preview, a picture being edited, and an output picture. Beside them, the menu of the inspector's layer
// reference as it pops up, and a bare dropdown with arrows as the graph's wireless receiver builds it. The
// other value types keep the stand-in editors.
//
// Usage: menu-media-values-demo [--screenshot FILE]
// With --screenshot it writes a PNG to FILE and quits (run it with QT_QPA_PLATFORM=offscreen where there is
// no display); without, it shows the window.

#include "value_demo_support.h"

#include "Values/KELayerIDValueComponent.h"
#include "Values/KEMenuAndMediaValueEditors.h"
#include "Values/KEPortValueHostComponent.h"

#include "GraphCore/KEGraphProps.h"
#include "Model/KEPatchModel.h"
#include "Resources/KEResourceManager.h"
#include "SharedViews/KEColors.h"
#include "SharedViews/KEStyle.h"

#include "KEStandInValueEditors.h"

#include "Base/unstructured.h"
#include "Dispatch/serial_queue.h"
#include "Quiltwork/build_component.h"
#include "Quiltwork/component_context.h"
#include "Quiltwork/mount.h"
#include "Quiltwork/text_label_component.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <vector>

using namespace kelvo::quiltwork;

namespace {

constexpr std::uint64_t kPatch = 1;
constexpr std::uint64_t kPicture = 41;
constexpr double kRowHeight = 26;
constexpr double kPanelWidth = 300;

struct Row {
    const char* name;
    KEPortModelRef port;
    bool isInput;
    KEValueRef value;
};

KEPortModelRef port(std::uint64_t identifier, KEValueType type, KEValueSubtype subtype = 0,
                    std::optional<std::vector<std::string>> options = std::nullopt) {
    return KEPortModel::modelWithName(
        "p", identifier, 0, KETypeInfo::typeInfoWithType(type, subtype),
        KEValue::defaultValueWithType(type, subtype),
        options ? KEPortEditorData::defaultEditorData()->withEnumOptions(options) : nullptr);
}

KEValueRef layer(std::uint64_t identifier) {
    return KEValue::valueWithUnstructured(
        kelvo::engine::Unstructured(static_cast<unsigned long long>(identifier)));
}

KELayerRowModelRef row(std::uint64_t identifier, const char* name, const char* prototype,
                       std::int64_t indent) {
    KEPatchModelRef patch =
        identifier == 0
            ? nullptr
            : KEPatchModel::modelWithIdentifier(identifier, 0, prototype, KEPatchType::Patch,
                                                std::string(name), {}, {}, {}, nullptr, {}, nullptr);
    return KELayerRowModel::modelWithPatch(std::move(patch), false, false, indent, 0);
}

// A small picture registered with the resource manager, so that a well previews it.
KEResourceInfoRef picture(const QTemporaryDir& folder) {
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 48, 48);
    gradient.setColorAt(0, QColor(255, 140, 0));
    gradient.setColorAt(1, QColor(200, 30, 120));
    painter.setBrush(gradient);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(4, 4, 40, 40);
    painter.end();
    const QString path = folder.filePath("sunset.png");
    image.save(path, "PNG");
    return KEResourceInfo::newWithOpaque(kPicture, KEResourceType::Image, 3, {48, 48}, 1, 0, "sunset.png",
                                         std::nullopt, {{KEResourceURLType::File, path.toStdString()}});
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const char* screenshot = nullptr;
    if (!valuedemo::parseArguments(argc, argv, "menu-media-values-demo", screenshot)) {
        return 2;
    }
    KEInstallStandInValueEditors();
    KEInstallMenuAndMediaValueEditors();

    QTemporaryDir folder;
    kelvo::dispatch::SerialQueue queue("menu-media-values-demo");
    const std::shared_ptr<KEResourceManager> resources = KEResourceManager::create(queue, nullptr);
    resources->addResourcesAlreadyInEngine({picture(folder)});
    queue.sync([] {});

    const std::vector<std::string> curves{"Linear", "Ease In", "Ease Out", "Spring"};
    const std::vector<Row> rows{
        {"Curve", port(1, KEValueType::Integer, KEIntegerSubtype::Enumeration, curves), true,
         KEValue::valueWithInteger(2)},
        {"Curve (output)", port(2, KEValueType::Integer, KEIntegerSubtype::Enumeration, curves), false,
         KEValue::valueWithInteger(1)},
        {"Beyond its options", port(3, KEValueType::Integer, KEIntegerSubtype::Enumeration, curves), true,
         KEValue::valueWithInteger(7)},
        {"Target layer", port(4, KEValueType::Unstructured, KEUnstructuredSubtype::Layer), true, layer(12)},
        {"Deleted layer", port(5, KEValueType::Unstructured, KEUnstructuredSubtype::Layer), true, layer(99)},
        {"Image", port(6, KEValueType::Image), true, KEValue::valueWithImage(nullptr, kPicture)},
        {"Video (no preview)", port(7, KEValueType::Video), true,
         KEValue::valueWithVideoPreviewImage(nullptr, 0)},
        {"Image (editing)", port(8, KEValueType::Image), true, KEValue::valueWithImage(nullptr, kPicture)},
        {"Image (output)", port(9, KEValueType::Image), false, KEValue::valueWithImage(nullptr, kPicture)},
    };
    const KELayerRowList layerRows{row(0, "", "", 0), row(11, "Title", "layer.text", 1),
                                   row(12, "Photo", "layer.image", 2), row(13, "Card", "layer.rectangle", 1)};
    KEValuesMap values;
    for (const Row& shown : rows) {
        values.emplace(shown.port->identifier(), shown.value);
    }
    const KEGraphPropsRef props = KEValueHostProps(
        KEEditorFocus::focusWithResponder(KEEditorResponder::Graph, KEEditorFocusTarget::PortValue, {kPatch},
                                          8, KENotFound),
        values, layerRows, nullptr);
    auto manager = std::make_shared<KEPortValuesManager>();
    auto formatter = std::make_shared<KEValueFormatter>();

    const int panelHeight = static_cast<int>(12 + kRowHeight * static_cast<double>(rows.size() + 1) + 12);
    QWidget window;
    window.resize(static_cast<int>(2 * kPanelWidth), panelHeight);
    QWidget* panels[2] = {new QWidget(&window), new QWidget(&window)};
    const KEThemeColor* backgrounds[2] = {patchColors(KEPatchColorDefault, true).background,
                                          &KEColors::oveSidebarBackgroundColor()};
    for (int i = 0; i < 2; ++i) {
        panels[i]->setGeometry(static_cast<int>(i * kPanelWidth), 0, static_cast<int>(kPanelWidth),
                               panelHeight);
        QPalette palette = panels[i]->palette();
        palette.setColor(QPalette::Window, backgrounds[i]->qColor());
        panels[i]->setPalette(palette);
        panels[i]->setAutoFillBackground(true);
    }
    const KEThemeColor* nameColors[2] = {&KEColors::oveForeground(), &KEColors::oveSidebarTextColor()};

    std::vector<QWMountedComponents> mounted(2);
    std::vector<std::shared_ptr<const KEPortValueHostComponent>> inspectorHosts;
    for (int panel = 0; panel < 2; ++panel) {
        const KEPortValueLocation location =
            panel == 0 ? KEPortValueLocation::PatchNode : KEPortValueLocation::LayerInspector;
        const QWBuildComponentResult built = QWBuildComponent(nullptr, {}, [&]() -> QWComponentRef {
            QWComponentContext<const KEGraphProps> propsContext(props);
            QWComponentContext<KEPortValuesManager> managerContext(manager);
            QWComponentContext<KEValueFormatter> formatterContext(formatter);
            QWComponentContext<KEResourceManager> resourcesContext(resources);
            std::vector<QWComponentRef> labels;
            std::vector<QWComponentRef> hosts;
            for (const Row& shown : rows) {
                labels.push_back(valuedemo::nameLabel(shown.name, nameColors[panel]->color));
                QWComponentContext<const KEComponentIndexPath> path(KEComponentIndexPath::pathWithResponder(
                    KEEditorResponder::Graph, kPatch, shown.port->identifier(), shown.isInput));
                const auto host = KEPortValueHostComponent::newWithPort(
                    shown.port, shown.port->identifier(), shown.isInput, location, nullptr,
                    getStyling(false, shown.isInput, location, KEPatchColorDefault).normal, KENotFound, {});
                if (panel == 1) {
                    inspectorHosts.push_back(host);
                }
                hosts.push_back(host);
            }
            // A bare dropdown as the wireless receiver node builds it: centred, with arrows.
            QWMTextLabelComponentAttrs nameAttrs;
            nameAttrs.text = "Dropdown, arrows";
            nameAttrs.color = nameColors[panel]->color;
            nameAttrs.font = QWFont::systemFont(11);
            labels.push_back(QWMTextLabelComponent::newWithTextAttributes(nameAttrs, {}, {}));
            QWMTextLabelComponentAttrs dropdownAttrs;
            dropdownAttrs.font = QWFont::systemFont(11);
            dropdownAttrs.alignment = QWTextAlignment::Center;
            dropdownAttrs.color = nameColors[panel]->color;
            std::vector<KEDropdownComponentItem> items{
                {std::string("Broadcast"), {}, false, std::int64_t{1}, 0},
                {std::string("Channel 2"), {}, false, std::int64_t{2}, 0}};
            hosts.push_back(KEDropdownComponent::newWithView({}, dropdownAttrs, {}, std::move(items), 0, {},
                                                             true, true, KEDropdownViewSizing::AllItems, {}));
            return QWComponentRef(new valuedemo::LabeledColumn(
                std::move(labels), std::move(hosts),
                valuedemo::ColumnGeometry{
                    kRowHeight, {130, 20}, 150, QWSizeRange::make({0, 14}, {140, 20}), kPanelWidth}));
        });
        const QWSize size{kPanelWidth, static_cast<double>(panelHeight)};
        mounted[static_cast<std::size_t>(panel)] = QWMountComponentLayout(
            built.component->layoutThatFits(QWSizeRange::exact(size), size), panels[panel], {}, nullptr);
    }
    window.show();
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }

    // The inspector's layer reference menu, as a click pops it up.
    QImage menuImage;
    KEPortValueHostComponentController* controller =
        inspectorHosts[3] ? inspectorHosts[3]->hostController() : nullptr;
    const auto layerEditor =
        controller ? std::dynamic_pointer_cast<const KELayerIDValueComponent>(controller->valueComponent())
                   : nullptr;
    if (layerEditor) {
        QAction* positioned = nullptr;
        QMenu* menu = layerEditor->dropdown()->newMenu(&window, &positioned);
        menu->popup(QPoint(0, 0), positioned);
        QApplication::processEvents();
        menuImage = menu->grab().toImage();
        menu->hide();
        delete menu;
    }

    if (screenshot == nullptr) {
        return QApplication::exec();
    }
    const QImage editors = window.grab().toImage();
    QImage image(editors.width() + menuImage.width() + 24,
                 std::max(editors.height(), menuImage.height() + 24), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(236, 236, 236));
    QPainter painter(&image);
    painter.drawImage(0, 0, editors);
    painter.drawImage(editors.width() + 12, 12, menuImage);
    painter.end();
    for (const QWMountedComponents& components : mounted) {
        QWUnmountComponents(components);
    }
    const int written = valuedemo::writeScreenshot(image, screenshot, "menu-media-values-demo");
    return written != 0 || menuImage.isNull() ? 1 : 0;
}
