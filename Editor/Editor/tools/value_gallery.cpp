// value-gallery: every value type's editor through the real port value host, one row per value type in
// the order the host asks the editor classes (colour, font, anchor, vector, media, pulse, check box, enum,
// layer reference, text field), in the places a value shows: a patch node with two values, the same being
// edited and as an output, and the layer inspector's normal, selected and bound colours. Below them, the
// layer form of vector inputs: unbound, selected, and driven per component by a binding patch (y by a legacy
// binding, in the bound colours) with a connection dragged over its z. A cell whose editor class has no
// editor installed says so. At the bottom, the "Port Setup" page of an authored group: its port table and the
// inspector of a number port and of an enumeration port.
//
// Usage: value-gallery [--screenshot FILE]
// With --screenshot it writes a PNG of the window to FILE and quits (run it with QT_QPA_PLATFORM=offscreen
// where there is no display); without, it shows the window and cycles the values.

#include "value_demo_support.h"

#include "Values/KEPortValueEditors.h"
#include "Values/KEPortValueHostComponent.h"
#include "Values/KEVecValueComponent.h"
#include "Values/PortConfiguration/KEPortConfigurationPage.h"

#include "GraphCore/KEGraphProps.h"
#include "Model/KEPatchModel.h"
#include "SharedViews/KEColors.h"

#include "Quiltwork/build_component.h"
#include "Quiltwork/component_context.h"
#include "Quiltwork/mount.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace kelvo::quiltwork;

namespace {

constexpr std::uint64_t kPatch = 1;
constexpr int kCaptionWidth = 150;
constexpr int kColumnWidth = 176;
constexpr int kRowHeight = 28;
constexpr int kHeaderHeight = 30;
constexpr int kPortSetupHeight = 380;

enum class Place { Node, NodeSecond, NodeEditing, NodeOutput, Inspector, InspectorSelected, InspectorBound };
constexpr Place kPlaces[] = {Place::Node,          Place::NodeSecond, Place::NodeEditing,
                             Place::NodeOutput,    Place::Inspector,  Place::InspectorSelected,
                             Place::InspectorBound};
const char* const kPlaceNames[] = {
    "Patch node", "Patch node, 2nd value", "Patch node, editing", "Patch node, output",
    "Inspector",  "Inspector, selected",   "Inspector, bound"};

struct Row {
    const char* name;
    KEValueType type;
    KEValueSubtype subtype;
    KEValueRef first;
    KEValueRef second;
    std::optional<std::vector<std::string>> enumOptions{};
};

std::vector<Row> rows() {
    return {
        {"Colour", KEValueType::Vec4, KEFloatSubtype::Color, KEValue::valueWithFloatVec4({0.9, 0.2, 0.2, 1}),
         KEValue::valueWithFloatVec4({0.2, 0.5, 0.9, 0.5})},
        {"Font", KEValueType::String, KEStringSubtype::Font, KEValue::valueWithString("DejaVuSans"),
         KEValue::valueWithString("DejaVuSerif-Bold")},
        {"Anchor", KEValueType::Vec2, KEFloatSubtype::Anchor, KEValue::valueWithFloatVec2({0, 0}),
         KEValue::valueWithFloatVec2({0.5, 0.5})},
        {"Position (Vec2)", KEValueType::Vec2, 0, KEValue::valueWithFloatVec2({120, -2.5}),
         KEValue::valueWithFloatVec2({0, 1000})},
        {"Size (Vec3)", KEValueType::Vec3, KEFloatSubtype::Size, KEValue::valueWithFloatVec3({320, 240, 0}),
         KEValue::valueWithFloatVec3({0, 48, 1})},
        {"Rotation 3D (Z)", KEValueType::Vec3, KEFloatSubtype::Rotation,
         KEValue::valueWithFloatVec3({0, 0, 45}), KEValue::valueWithFloatVec3({0, 0, -90})},
        {"Image", KEValueType::Image, 0, nullptr, nullptr},
        {"Pulse", KEValueType::Bool, KEBoolSubtype::Pulse, KEValue::valueWithBool(false),
         KEValue::valueWithBool(true)},
        {"Check box", KEValueType::Bool, 0, KEValue::valueWithBool(true), KEValue::valueWithBool(false)},
        {"Enum", KEValueType::Integer, KEIntegerSubtype::Enumeration, KEValue::valueWithInteger(0),
         KEValue::valueWithInteger(2), std::vector<std::string>{"Linear", "Ease In", "Ease Out"}},
        {"Layer reference", KEValueType::Unstructured, KEUnstructuredSubtype::Layer, nullptr, nullptr},
        {"Number", KEValueType::Float, 0, KEValue::valueWithFloat(12.5), KEValue::valueWithFloat(-0.004)},
        {"Width (Size)", KEValueType::Float, KEFloatSubtype::Size, KEValue::valueWithFloat(0),
         KEValue::valueWithFloat(1234.56)},
        {"Duration", KEValueType::Float, KEFloatSubtype::Duration, KEValue::valueWithFloat(1.5),
         KEValue::valueWithFloat(0.25)},
        {"Integer", KEValueType::Integer, 0, KEValue::valueWithInteger(12345678901),
         KEValue::valueWithInteger(-3)},
        {"Text", KEValueType::String, 0, KEValue::valueWithString("Hello"), KEValue::valueWithString("")},
    };
}

bool inInspector(Place place) {
    return place == Place::Inspector || place == Place::InspectorSelected || place == Place::InspectorBound;
}

// Components at fixed frames.
class Board final : public QWComponent {
  public:
    struct Item {
        QRect frame;
        QWComponentRef component;
    };
    explicit Board(std::vector<Item> items) : QWComponent({}, {}), items_(std::move(items)) {}
    using QWComponent::computeLayoutThatFits;
    QWComponentLayout computeLayoutThatFits(const QWSizeRange& range) const override {
        std::vector<QWComponentLayoutChild> children;
        for (const Item& item : items_) {
            if (item.component) {
                const QWSize size{static_cast<double>(item.frame.width()),
                                  static_cast<double>(item.frame.height())};
                children.push_back(
                    {{static_cast<double>(item.frame.x()), static_cast<double>(item.frame.y())},
                     item.component->layoutThatFits(QWSizeRange::exact(size), size)});
            }
        }
        return QWComponentLayout(self(), range.max, std::move(children));
    }

  private:
    std::vector<Item> items_;
};

// Backgrounds of the places and the captions, painted under the mounted editors.
class GalleryWindow final : public QWidget {
  public:
    struct Text {
        QRect frame;
        QString text;
        QColor color;
        bool bold = false;
    };
    std::vector<std::pair<QRect, QColor>> backgrounds;
    std::vector<Text> texts;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(236, 236, 236));
        for (const auto& [frame, color] : backgrounds) {
            painter.fillRect(frame, color);
        }
        for (const Text& text : texts) {
            QFont font = painter.font();
            font.setPointSizeF(9);
            font.setBold(text.bold);
            painter.setFont(font);
            painter.setPen(text.color);
            painter.drawText(text.frame, Qt::AlignVCenter | Qt::AlignLeft, text.text);
        }
    }
};

QColor backgroundOf(Place place) {
    switch (place) {
    case Place::Inspector:
    case Place::InspectorBound:
        return KEColors::oveSidebarBackgroundColor().qColor();
    case Place::InspectorSelected:
        return KEColors::oveSidebarSelectionColor().qColor();
    default:
        return patchColors(KEPatchColorDefault, true).background->qColor();
    }
}

// The props a surface hands its hosts: the focus, the live values, the layer rows and the drag target.
KEGraphPropsRef KEValueHostPropsForGallery(KEEditorFocusRef focus, const KEValuesMap& values,
                                           const KELayerRowList& rows,
                                           KEConnectionDraggingTargetRef drag = nullptr) {
    KEGraphProps::Fields fields;
    fields.focus = std::move(focus);
    fields.portValues = std::make_shared<const KEPortValues>(values);
    fields.layerRowModels = std::make_shared<const KELayerRowList>(rows);
    fields.dragTarget = std::move(drag);
    return KEGraphProps::make(std::move(fields));
}

std::uint64_t portIdentifier(std::size_t row, std::size_t place) {
    return 1000 + 10 * row + place;
}

// Gives each edit back to its page, as the editor does once it merged it.
class EchoSink final : public KEPortConfigurationSink {
  public:
    KEPortConfigurationPage* page = nullptr;
    void patchConfigurationDidUpdatePatch(const KEPatchModelRef& patch) override {
        if (page != nullptr) {
            page->setPatchModel(patch);
        }
    }
};

// An authored group with published ports: a ranged number, an enumeration, an unnamed colour and an output.
KEPatchModelRef portSetupPatch() {
    namespace edits = KEPortConfigurationEdits;
    KEPatchModelRef patch = KEPatchModel::modelWithIdentifier(700, 0, "user.gallery.group", KEPatchType::Patch,
                                                              "Slider", {}, {}, {}, nullptr, {}, nullptr);
    for (int i = 0; i < 3; ++i) {
        patch = edits::addPort(*patch, true).patch;
    }
    patch = edits::addPort(*patch, false).patch;
    const std::uint64_t speed = patch->inputs()[0]->identifier();
    const std::uint64_t mode = patch->inputs()[1]->identifier();
    const std::uint64_t tint = patch->inputs()[2]->identifier();
    patch = edits::setName(*patch, speed, "Speed")->patch;
    patch = edits::setDefaultValue(*patch, speed, KEValue::valueWithFloat(1.5))->patch;
    patch = edits::setMinimumValue(*patch, speed, KEValue::valueWithFloat(0))->patch;
    patch = edits::setMaximumValue(*patch, speed, KEValue::valueWithFloat(10))->patch;
    patch = edits::setTag(*patch, speed, 101)->patch;
    patch = edits::setName(*patch, mode, "Mode")->patch;
    patch = edits::setType(*patch, mode, KEValueType::Integer, KEIntegerSubtype::Enumeration)->patch;
    patch = edits::setEnumOptions(*patch, mode, {"Linear", "Ease In", "Ease Out", "Spring"})->patch;
    patch = edits::setName(*patch, tint, "")->patch;
    patch = edits::setType(*patch, tint, KEValueType::Vec4, KEFloatSubtype::Color)->patch;
    patch = edits::setName(*patch, patch->outputs()[0]->identifier(), "Progress")->patch;
    return patch;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const char* screenshot = nullptr;
    if (!valuedemo::parseArguments(argc, argv, "value-gallery", screenshot)) {
        return 2;
    }
    KEInstallPortValueEditors();

    const std::vector<Row> table = rows();
    auto manager = std::make_shared<KEPortValuesManager>();
    auto formatter = std::make_shared<KEValueFormatter>();
    formatter->updateDeviceConstants(375, 812, 3);
    // A layer list for the layer reference editor.
    KELayerRowList layerRows;
    for (const char* name : {"Background", "Card", "Title"}) {
        static std::uint64_t identifier = 500;
        layerRows.push_back(KELayerRowModel::modelWithPatch(
            KEPatchModel::modelWithIdentifier(++identifier, 0, "builtin.layer.rectangle", KEPatchType::Layer,
                                              name, {}, {}, {}, nullptr, {}, nullptr),
            false, false, 0, 0));
    }

    GalleryWindow window;
    const int placeCount = static_cast<int>(std::size(kPlaces));
    const int formTop = kHeaderHeight + kRowHeight * static_cast<int>(table.size()) + 16;
    const int portSetupTop = formTop + kHeaderHeight + 3 * kRowHeight + 16;
    window.resize(kCaptionWidth + kColumnWidth * placeCount + 8, portSetupTop + kHeaderHeight + kPortSetupHeight + 8);
    for (int p = 0; p < placeCount; ++p) {
        window.texts.push_back(
            {QRect(kCaptionWidth + kColumnWidth * p + 6, 4, kColumnWidth - 8, kHeaderHeight - 8),
             kPlaceNames[p], Qt::black, true});
    }

    KEValuesMap liveValues;
    std::vector<Board::Item> items;
    const QWBuildComponentResult built = QWBuildComponent(nullptr, {}, [&]() -> QWComponentRef {
        QWComponentContext<KEPortValuesManager> managerContext(manager);
        QWComponentContext<KEValueFormatter> formatterContext(formatter);
        for (std::size_t r = 0; r < table.size(); ++r) {
            const Row& row = table[r];
            const int y = kHeaderHeight + kRowHeight * static_cast<int>(r);
            window.texts.push_back({QRect(8, y, kCaptionWidth - 12, kRowHeight), row.name, Qt::black, false});
            for (std::size_t p = 0; p < std::size(kPlaces); ++p) {
                const Place place = kPlaces[p];
                const QRect cell(kCaptionWidth + kColumnWidth * static_cast<int>(p), y, kColumnWidth - 4,
                                 kRowHeight - 4);
                window.backgrounds.push_back({cell, backgroundOf(place)});
                const std::uint64_t identifier = portIdentifier(r, p);
                const KEPortEditorDataRef editorData =
                    row.enumOptions ? KEPortEditorData::editorDataWithHidden(false, false, row.enumOptions,
                                                                             std::nullopt, false, 0)
                                    : nullptr;
                const KEPortModelRef port = KEPortModel::modelWithName(
                    row.name, identifier, 0, KETypeInfo::typeInfoWithType(row.type, row.subtype),
                    KEValue::defaultValueWithType(row.type, row.subtype), editorData);
                const KEValueRef value = place == Place::NodeSecond ? row.second : row.first;
                if (value) {
                    liveValues[identifier] = value;
                }
                const KEEditorResponder responder =
                    inInspector(place) ? KEEditorResponder::LayerHierarchy : KEEditorResponder::Graph;
                const bool editing = place == Place::NodeEditing;
                const bool isInput = place != Place::NodeOutput;
                QWComponentContext<const KEGraphProps> props(KEValueHostPropsForGallery(
                    editing ? KEEditorFocus::focusWithResponder(responder, KEEditorFocusTarget::PortValue,
                                                                {kPatch}, identifier, 0)
                            : nullptr,
                    liveValues, layerRows));
                QWComponentContext<const KEComponentIndexPath> path(
                    KEComponentIndexPath::pathWithResponder(responder, kPatch, identifier, isInput));
                std::shared_ptr<const KEPortValueHostComponent> host;
                if (inInspector(place)) {
                    const KEPortValueComponentStyling styling =
                        getStyling(place == Place::InspectorSelected, true,
                                   KEPortValueLocation::LayerInspector, KEPatchColorDefault);
                    host = KEPortValueHostComponent::newForLayerValuePort(
                        port, identifier, nullptr,
                        place == Place::InspectorBound ? styling.bound : styling.normal);
                } else {
                    host =
                        KEPortValueHostComponent::newForPatchWithPort(port, isInput, {}, KEPatchColorDefault);
                }
                if (!host) {
                    const KEPortValueEditorClass* editorClass =
                        KEPortValueHostComponent::componentClassToRenderPort(*port);
                    window.texts.push_back(
                        {cell.adjusted(6, 0, 0, 0),
                         QString("(no %1)").arg(editorClass ? QString::fromUtf8(editorClass->name.data(),
                                                                                editorClass->name.size())
                                                            : QString("editor")),
                         QColor(150, 150, 150), false});
                }
                items.push_back({cell.adjusted(4, 2, -4, -2), host});
            }
        }

        // The layer form of vector inputs.
        const char* const formNames[] = {"Layer position (Vec3), unbound", "The same, selected",
                                         "x, z from a binding patch, y legacy; drag over z"};
        window.texts.push_back(
            {QRect(8, formTop, 600, kHeaderHeight), "Layer inputs, per component", Qt::black, true});
        // One input per form: an input shows once in a real panel, and its hosts' scopes are its own.
        std::vector<KEPortModelRef> inputs;
        for (std::uint64_t identifier = 900; identifier < 903; ++identifier) {
            inputs.push_back(KEPortModel::modelWithName(
                "Position", identifier, 0, KETypeInfo::typeInfoWithType(KEValueType::Vec3),
                KEValue::defaultValueWithType(KEValueType::Vec3, 0), nullptr));
            liveValues[identifier] = KEValue::valueWithFloatVec3({10, 20.5, -30});
        }
        const KEPortModelRef bindingInputs[] = {
            KEPortModel::modelWithName("x", 911, 0, KETypeInfo::typeInfoWithType(KEValueType::Float),
                                       KEValue::valueWithFloat(0), nullptr),
            KEPortModel::modelWithName("y", 912, 0, KETypeInfo::typeInfoWithType(KEValueType::Float),
                                       KEValue::valueWithFloat(0), nullptr),
            KEPortModel::modelWithName("z", 913, 0, KETypeInfo::typeInfoWithType(KEValueType::Float),
                                       KEValue::valueWithFloat(0), nullptr)};
        liveValues[911] = KEValue::valueWithFloat(64);
        liveValues[912] = KEValue::valueWithFloat(128);
        liveValues[913] = KEValue::valueWithFloat(-8);
        const KEPatchModelRef bindingPatch = KEPatchModel::modelWithIdentifier(
            910, 0, "builtin.layer.binding", KEPatchType::Patch, std::string(),
            {bindingInputs[0], bindingInputs[1], bindingInputs[2]}, {}, {}, nullptr, {}, nullptr);
        const KEPatchModelRef legacy =
            KEPatchModel::modelWithIdentifier(920, 0, "builtin.layer.binding", KEPatchType::Patch,
                                              std::string(), {}, {}, {}, nullptr, {}, nullptr);
        const KEPortBindingModelRef binding =
            KEPortBindingModel::modelWithLayerPort(inputs[2], bindingPatch,
                                                   {nullptr,
                                                    KECombinerStack::l_combinerStackWithTargetPort(
                                                        bindingInputs[1], bindingPatch, legacy, std::nullopt),
                                                    nullptr});
        for (int f = 0; f < 3; ++f) {
            const QRect cell(kCaptionWidth + (kColumnWidth * 7 / 3) * f, formTop + kHeaderHeight,
                             kColumnWidth * 7 / 3 - 6, kRowHeight * 2);
            const bool selected = f == 1;
            window.backgrounds.push_back(
                {cell, backgroundOf(selected ? Place::InspectorSelected : Place::Inspector)});
            window.texts.push_back({QRect(cell.x() + 6, cell.y() + 2, cell.width(), 14), formNames[f],
                                    selected ? Qt::white : QColor(90, 90, 90), false});
            QWComponentContext<const KEGraphProps> props(
                KEValueHostPropsForGallery(nullptr, liveValues, layerRows,
                                           f == 2 ? KEConnectionDraggingTarget::targetWithResponder(
                                                        KEEditorResponder::LayerHierarchy, 902, kPatch + f, 2)
                                                  : nullptr));
            const KEPortValueComponentStyling styling =
                getStyling(selected, true, KEPortValueLocation::LayerInspector, KEPatchColorDefault);
            items.push_back({QRect(cell.x() + 6, cell.y() + 24, cell.width() - 12, 17),
                             KEVecValueComponent::newWithLayerPort(inputs[f], f == 2 ? binding : nullptr,
                                                                   kPatch + f, 0, false, styling)});
        }
        return QWComponentRef(new Board(std::move(items)));
    });
    // The "Port Setup" page, twice: a number port and an enumeration port selected.
    window.texts.push_back({QRect(8, portSetupTop, 600, kHeaderHeight), "Port Setup", Qt::black, true});
    const KEPatchModelRef authored = portSetupPatch();
    EchoSink sinks[2];
    const int pageWidth = (window.width() - 24) / 2;
    for (int i = 0; i < 2; ++i) {
        auto* page = new KEPortConfigurationPage(authored, &sinks[i], nullptr, formatter, &window);
        sinks[i].page = page;
        page->setGeometry(8 + (pageWidth + 8) * i, portSetupTop + kHeaderHeight, pageWidth, kPortSetupHeight);
        page->setAutoFillBackground(true);
        page->table()->selectionModel()->setCurrentIndex(page->tableModel()->index(1 + i),
                                                         QItemSelectionModel::ClearAndSelect);
    }

    const QWSize size{static_cast<double>(window.width()), static_cast<double>(window.height())};
    const QWMountedComponents mounted = QWMountComponentLayout(
        built.component->layoutThatFits(QWSizeRange::exact(size), size), &window, {}, nullptr);
    window.show();

    int frame = 0;
    const auto feed = [&] {
        KEValuesMap values = liveValues;
        if (frame++ % 2 == 1 && screenshot == nullptr) {
            for (auto& [identifier, value] : values) {
                if (value && value->type() == KEValueType::Float) {
                    value = KEValue::valueWithFloat(value->floatValue() + frame);
                }
            }
        }
        manager->updateWithPortValues(values);
    };
    feed();

    return valuedemo::runOrWriteScreenshot(
        window, feed, 500, [&] { QWUnmountComponents(mounted); }, screenshot, "value-gallery");
}
