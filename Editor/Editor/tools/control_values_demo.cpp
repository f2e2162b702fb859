// control-values-demo: the editors shown by one small control, as a patch node shows them through the port
// value host: check boxes and pulse buttons, colour wells (one of them being edited, with its ring grown),
// anchor grids and font labels, on inputs and outputs, with a bound input among them; the pulse is lit by
// a live value. Beside the node: the font menu with its "Other" submenu open.
//
// Usage: control-values-demo [--screenshot FILE]
// With --screenshot it writes a PNG to FILE and quits (run it with QT_QPA_PLATFORM=offscreen where there is
// no display); without, it shows the window and pulses the pulse port every second.

#include "value_demo_support.h"

#include "Values/KEControlValueEditors.h"
#include "Values/KEFontValueComponent.h"
#include "Values/KEPortValueHostComponent.h"

#include "GraphCore/KEGraphProps.h"
#include "SharedViews/KEColors.h"

#include "KEStandInValueEditors.h"

#include "Dispatch/qt_main_queue.h"
#include "Quiltwork/build_component.h"
#include "Quiltwork/component_context.h"
#include "Quiltwork/mount.h"
#include "Quiltwork/text_label_component.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <vector>

using namespace kelvo::quiltwork;

namespace {

constexpr std::uint64_t kPatch = 1;
constexpr std::uint64_t kEditedPort = 9;
constexpr std::uint64_t kPulsePort = 5;

struct Row {
    const char* name;
    KEPortModelRef port;
    KEValueRef value;
    bool isInput = true;
    bool bound = false;
};

KEPortModelRef port(std::uint64_t identifier, KEValueType type, KEValueSubtype subtype = 0) {
    return KEPortModel::modelWithName("p", identifier, 0, KETypeInfo::typeInfoWithType(type, subtype),
                                      KEValue::defaultValueWithType(type, subtype), nullptr);
}

QImage grabMenu(QMenu& menu, QPoint at) {
    menu.popup(at);
    QApplication::processEvents();
    return menu.grab().toImage();
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    kelvo::dispatch::bindMainQueueToQt();
    const char* screenshot = nullptr;
    if (!valuedemo::parseArguments(argc, argv, "control-values-demo", screenshot)) {
        return 2;
    }
    KEInstallStandInValueEditors();
    KEInstallControlValueEditors();

    const std::vector<Row> rows{
        {"Enabled (off)", port(1, KEValueType::Bool), KEValue::valueWithBool(false)},
        {"Enabled (on)", port(2, KEValueType::Bool), KEValue::valueWithBool(true)},
        {"Enabled (output)", port(3, KEValueType::Bool), KEValue::valueWithBool(true), false},
        {"Tap (pulse)", port(4, KEValueType::Bool, KEBoolSubtype::Pulse), KEValue::valueWithBool(false)},
        {"Tap (pulse, lit)", port(kPulsePort, KEValueType::Bool, KEBoolSubtype::Pulse),
         KEValue::valueWithBool(true)},
        {"Color", port(6, KEValueType::Vec4, KEFloatSubtype::Color),
         KEValue::valueWithColor({0.9, 0.3, 0.2, 1})},
        {"Color (half clear)", port(7, KEValueType::Vec4, KEFloatSubtype::Color),
         KEValue::valueWithColor({0.2, 0.5, 0.9, 0.5})},
        {"Color (bound)", port(8, KEValueType::Vec4, KEFloatSubtype::Color),
         KEValue::valueWithColor({0.3, 0.8, 0.3, 1}), true, true},
        {"Tint (Vec3, editing)", port(kEditedPort, KEValueType::Vec3, KEFloatSubtype::Color),
         KEValue::valueWithFloatVec3({1, 0.8, 0.1})},
        {"Color (output)", port(10, KEValueType::Vec4, KEFloatSubtype::Color),
         KEValue::valueWithColor({0, 0, 0, 1}), false},
        {"Anchor (top left)", port(11, KEValueType::Vec2, KEFloatSubtype::Anchor),
         KEValue::valueWithFloatVec2({0, 0})},
        {"Anchor (centre)", port(12, KEValueType::Vec2, KEFloatSubtype::Anchor),
         KEValue::valueWithFloatVec2({0.5, 0.5})},
        {"Anchor (Vec3, bound)", port(13, KEValueType::Vec3, KEFloatSubtype::Anchor),
         KEValue::valueWithFloatVec3({1, 0.5, 7}), true, true},
        {"Anchor (output)", port(14, KEValueType::Vec2, KEFloatSubtype::Anchor),
         KEValue::valueWithFloatVec2({1, 1}), false},
        {"Font", port(15, KEValueType::String, KEStringSubtype::Font),
         KEValue::valueWithString("System-Bold")},
        {"Font (output)", port(16, KEValueType::String, KEStringSubtype::Font),
         KEValue::valueWithString("DejaVuSans-Bold"), false},
    };

    auto manager = std::make_shared<KEPortValuesManager>();
    auto formatter = std::make_shared<KEValueFormatter>();
    KEValuesMap values;
    for (const Row& row : rows) {
        values[row.port->identifier()] = row.value;
    }
    const KEGraphPropsRef props = KEValueHostProps(
        KEEditorFocus::focusWithResponder(KEEditorResponder::Graph, KEEditorFocusTarget::PortValue, {kPatch},
                                          kEditedPort, KENotFound),
        values, {}, nullptr);

    QWidget window;
    window.resize(310, 12 + 24 * static_cast<int>(rows.size()) + 8);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, patchColors(KEPatchColorDefault, true).background->qColor());
    window.setPalette(palette);
    window.setAutoFillBackground(true);

    const KEPortValueComponentStyling styling =
        getStyling(false, true, KEPortValueLocation::PatchNode, KEPatchColorDefault);
    // Only the layer inspector shows bound inputs; its bound styling stands in here.
    const KEPortValueComponentStyling::Attributes bound =
        getStyling(false, true, KEPortValueLocation::LayerInspector, KEPatchColorDefault).bound;
    const QWBuildComponentResult built = QWBuildComponent(nullptr, {}, [&]() -> QWComponentRef {
        QWComponentContext<const KEGraphProps> propsContext(props);
        QWComponentContext<KEPortValuesManager> managerContext(manager);
        QWComponentContext<KEValueFormatter> formatterContext(formatter);
        std::vector<QWComponentRef> labels;
        std::vector<QWComponentRef> hosts;
        for (const Row& row : rows) {
            labels.push_back(valuedemo::nameLabel(row.name, KEColors::oveForeground().color));
            QWComponentContext<const KEComponentIndexPath> path(KEComponentIndexPath::pathWithResponder(
                KEEditorResponder::Graph, kPatch, row.port->identifier(), row.isInput));
            hosts.push_back(KEPortValueHostComponent::newWithPort(
                row.port, row.port->identifier(), row.isInput, KEPortValueLocation::PatchNode,
                row.bound ? KEPortBindingModel::modelWithLayerPort(row.port, nullptr) : nullptr,
                row.bound ? bound : styling.normal, KENotFound, {}));
        }
        return QWComponentRef(new valuedemo::LabeledColumn(
            std::move(labels), std::move(hosts),
            valuedemo::ColumnGeometry{24, {150, 16}, 170, QWSizeRange::exact({120, 16}), 300}));
    });
    const QWSize size{static_cast<double>(window.width()), static_cast<double>(window.height())};
    const QWMountedComponents mounted = QWMountComponentLayout(
        built.component->layoutThatFits(QWSizeRange::exact(size), size), &window, {}, nullptr);
    window.show();

    if (screenshot == nullptr) {
        bool lit = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            lit = !lit;
            manager->updateWithPortValues({{kPulsePort, KEValue::valueWithBool(lit)}});
        });
        timer.start(1000);
        return QApplication::exec();
    }
    manager->updateWithPortValues(values);
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
    }
    const QImage node = window.grab().toImage();

    // The font menu as the font editor builds it, with its "Other" submenu open.
    auto controller = std::make_shared<KEFontValueComponentController>();
    std::unique_ptr<QMenu> menu(controller->createMenu(KEInstalledFontMenuModel(), "System-Bold"));
    const QImage top = grabMenu(*menu, QPoint(0, 0));
    QImage other;
    QImage system;
    for (QAction* action : menu->actions()) {
        if (action->menu() != nullptr && action->text() == "Other") {
            other = grabMenu(*action->menu(), QPoint(0, 0));
        } else if (action->menu() != nullptr && action->text() == "System") {
            system = grabMenu(*action->menu(), QPoint(0, 0));
        }
    }
    menu->hide();

    const int gap = 12;
    const int width = node.width() + gap + top.width() + gap + system.width() + gap + other.width() + gap;
    const int height = std::max({node.height(), top.height(), system.height(), other.height()}) + gap;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(236, 236, 236));
    {
        QPainter painter(&image);
        int x = 0;
        for (const QImage* part : std::initializer_list<const QImage*>{&node, &top, &system, &other}) {
            painter.drawImage(QPoint(x, 0), *part);
            x += part->width() + gap;
        }
    }
    QWUnmountComponents(mounted);
    return valuedemo::writeScreenshot(image, screenshot, "control-values-demo");
}
