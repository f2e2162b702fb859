// port-values-demo: a column of port value hosts as a patch node shows them (a number, an integer, a size
// with "Auto", a vector, a rotation, a duration, a switch, a text and an output), fed live values through
// the surface's port values manager, with the number being edited. The editors are the stand-in text
// editors until the editors of each value type exist.
//
// Usage: port-values-demo [--screenshot FILE]
// With --screenshot it writes a PNG of the window to FILE and quits (run it with QT_QPA_PLATFORM=offscreen
// where there is no display); without, it shows the window and cycles live values.

#include "value_demo_support.h"

#include "Values/KEPortValueHostComponent.h"

#include "GraphCore/KEGraphProps.h"
#include "SharedViews/KEColors.h"

#include "KEStandInValueEditors.h"

#include "Quiltwork/build_component.h"
#include "Quiltwork/component_context.h"
#include "Quiltwork/mount.h"
#include "Quiltwork/text_label_component.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <vector>

using namespace kelvo::quiltwork;

namespace {

constexpr std::uint64_t kPatch = 1;

struct Row {
    const char* name;
    KEPortModelRef port;
    bool isInput;
};

KEPortModelRef port(std::uint64_t identifier, KEValueType type, KEValueSubtype subtype = 0,
                    KEValueRef autoSentinel = nullptr) {
    return KEPortModel::modelWithName(
        "p", identifier, 0, KETypeInfo::typeInfoWithType(type, subtype, nullptr, nullptr, autoSentinel),
        KEValue::defaultValueWithType(type, subtype), nullptr);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const char* screenshot = nullptr;
    if (!valuedemo::parseArguments(argc, argv, "port-values-demo", screenshot)) {
        return 2;
    }
    KEInstallStandInValueEditors();

    const std::vector<Row> rows{
        {"Number (editing)", port(1, KEValueType::Float), true},
        {"Integer", port(2, KEValueType::Integer), true},
        {"Width (Size)", port(3, KEValueType::Float, KEFloatSubtype::Size), true},
        {"Position", port(4, KEValueType::Vec2), true},
        {"Size 3D", port(5, KEValueType::Vec3, KEFloatSubtype::Size), true},
        {"Rotation", port(6, KEValueType::Float, KEFloatSubtype::Rotation), true},
        {"Duration", port(7, KEValueType::Float, KEFloatSubtype::Duration), true},
        {"Enabled", port(8, KEValueType::Bool), true},
        {"Text", port(9, KEValueType::String), true},
        {"Result (output)", port(10, KEValueType::Float), false},
    };

    auto manager = std::make_shared<KEPortValuesManager>();
    auto formatter = std::make_shared<KEValueFormatter>();
    const KEGraphPropsRef props = KEValueHostProps(
        KEEditorFocus::focusWithResponder(KEEditorResponder::Graph, KEEditorFocusTarget::PortValue, {kPatch},
                                          1, KENotFound),
        {}, {}, nullptr);

    QWidget window;
    window.resize(360, 12 + 26 * static_cast<int>(rows.size()) + 12);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, patchColors(KEPatchColorDefault, true).background->qColor());
    window.setPalette(palette);
    window.setAutoFillBackground(true);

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
            hosts.push_back(KEPortValueHostComponent::newForPatchWithPort(row.port, row.isInput, {},
                                                                          KEPatchColorDefault));
        }
        return QWComponentRef(new valuedemo::LabeledColumn(
            std::move(labels), std::move(hosts),
            valuedemo::ColumnGeometry{26, {110, 20}, 130, QWSizeRange::exact({210, 20}), 360}));
    });
    const QWSize size{static_cast<double>(window.width()), static_cast<double>(window.height())};
    const QWMountedComponents mounted = QWMountComponentLayout(
        built.component->layoutThatFits(QWSizeRange::exact(size), size), &window, {}, nullptr);
    window.show();

    int frame = 0;
    const auto feed = [&] {
        const double t = frame++ * 0.25;
        manager->updateWithPortValues({
            {1, KEValue::valueWithFloat(12.5)},
            {2, KEValue::valueWithInteger(12345678901 + frame)},
            {3, KEValue::valueWithFloat(0)},
            {4, KEValue::valueWithFloatVec2({120 + t, -2.5})},
            {5, KEValue::valueWithFloatVec3({320, 240, 0})},
            {6, KEValue::valueWithFloat(45)},
            {7, KEValue::valueWithFloat(1.5)},
            {8, KEValue::valueWithBool(true)},
            {9, KEValue::valueWithString("Hello")},
            {10, KEValue::valueWithFloat(3.14159 * t)},
        });
    };
    feed();

    return valuedemo::runOrWriteScreenshot(
        window, feed, 16, [&] { QWUnmountComponents(mounted); }, screenshot, "port-values-demo");
}
