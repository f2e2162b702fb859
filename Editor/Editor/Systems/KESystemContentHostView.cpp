#include "Systems/KESystemContentHostView.h"

#include "Systems/KESystemPatchPreviewComponent.h"
#include "Systems/KESystemWindowStyle.h"

#include "Dispatch/concurrent_queue.h"
#include "Dispatch/main_queue.h"
#include "Docstore/KDocumentImage.h"
#include "Graph/KEPatchComponent.h"
#include "GraphCore/KEPortValuesManager.h"
#include "PatchLibrary/KEPatchLibraryInfo.h"
#include "Resources/KEDecodedImage+Qt.h"

#include "Quiltwork/center_layout_component.h"
#include "Quiltwork/component_attributes.h"
#include "Quiltwork/component_context.h"
#include "Quiltwork/composite_component.h"
#include "Quiltwork/inset_component.h"
#include "Quiltwork/qt_values.h"
#include "Quiltwork/stack_layout_component.h"
#include "Quiltwork/text_label_component.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

using namespace kelvo::quiltwork;

namespace {

// The slider's steps between 0 and 1.
constexpr int kSliderSteps = 1000;
// The side of the header's icon, in points.
constexpr double kHeaderIconPoints = 64;

QWComponentSize sized(QWRelativeDimension width, QWRelativeDimension height) {
    return {.width = width, .height = height};
}

QWStackLayoutComponentChild child(QWComponentRef component) {
    return {.component = std::move(component)};
}

QWComponentRef label(std::string text, QWFont font, std::optional<QWColor> color = std::nullopt,
                     QWTextAlignment alignment = QWTextAlignment::Left) {
    return QWMTextLabelComponent::newWithTextAttributes(
        {.text = std::move(text), .font = font, .alignment = alignment, .color = color}, {}, {});
}

std::string translated(const char* text) {
    return QCoreApplication::translate("KESystemWindow", text).toStdString();
}

std::string formatted(const char* format, const std::optional<std::string>& value) {
    return QCoreApplication::translate("KESystemWindow", format).arg(QString::fromStdString(value.value_or(""))).toStdString();
}

const QWViewClass& iconView() {
    static const QWViewClass viewClass("KESystemIconView", [] {
        auto* view = new QLabel;
        view->setScaledContents(true);
        return view;
    });
    return viewClass;
}

const QWViewClass& sliderView() {
    static const QWViewClass viewClass("KESystemBrightnessSlider", [] {
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setRange(0, kSliderSteps);
        // The value while dragging would rebuild the preview on every step; the release is enough.
        slider->setTracking(false);
        return slider;
    });
    return viewClass;
}

QWViewAttributeValueMap::Entry sliderValueAttribute(double value) {
    return {QWViewAttribute("KESystemSliderValue",
                            [](QWidget* view, const QWAttributeValue& value) {
                                auto* slider = dynamic_cast<QSlider*>(view);
                                const auto* number = std::get_if<double>(&value);
                                if (slider != nullptr && number != nullptr) {
                                    const int position = static_cast<int>(std::lround(*number * kSliderSteps));
                                    if (slider->value() != position) {
                                        const QSignalBlocker quiet(slider);
                                        slider->setValue(position);
                                    }
                                }
                            }),
            value};
}

// The patch list's scroll area: a vertical scroller when needed, no frame and no background of its own.
QWViewAttributeValueMap::Entry scrollAreaAttribute() {
    return {QWViewAttribute("KESystemPatchScrollArea",
                            [](QWidget* view, const QWAttributeValue&) {
                                if (auto* area = dynamic_cast<QScrollArea*>(view)) {
                                    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
                                    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                                    area->setFrameShape(QFrame::NoFrame);
                                    area->viewport()->setAutoFillBackground(false);
                                    area->setAutoFillBackground(false);
                                }
                            }),
            true};
}

class CellProvider final : public QWMTableComponentCellProvider {
  public:
    QWComponentRef componentWithModel(const QWOpaqueValue& model, bool selected) const override {
        const auto patch = std::static_pointer_cast<const KEPatchAndValuesModel>(model);
        return KESystemContentHostView::componentWithModel(patch, selected);
    }
};

// A hairline of one device pixel across (horizontal) or down (vertical) its stack.
QWComponentRef hairline(bool horizontal) {
    const double pixel = 1.0 / KESystemWindowStyle::mainScreenBackingScaleFactor();
    const QWComponentSize size = horizontal ? sized(QWRelativeDimension::percent(1.0), QWRelativeDimension::points(pixel))
                                            : sized(QWRelativeDimension::points(pixel), QWRelativeDimension::percent(1.0));
    return QWComponent::newWithView(KESystemWindowStyle::filledView(KESystemWindowStyle::controlShadowColor()), size);
}

bool lessIgnoringCase(const std::string& left, const std::string& right) {
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(), [](char a, char b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(a) < lower(b);
    });
}

std::string upperCased(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

} // namespace

KESystemContentHostView::KESystemContentHostView(QWidget* parent) : KEBasicComponentHostView(parent) {}

KESystemContentHostView::~KESystemContentHostView() = default;

QWResponderRef KESystemContentHostView::nextResponder() const {
    if (nextResponder_) {
        return QWResponderRef(nextResponder_.data());
    }
    return QWResponder::nextResponder();
}

// ======== Inputs

void KESystemContentHostView::setModel(KESystemModelRef model) {
    if (model == model_) {
        return;
    }
    model_ = std::move(model);
    // Started as soon as the model is known, so that it runs while the patches load.
    updateHeaderIcon();
    setNeedsComponentUpdate();
}

void KESystemContentHostView::setSystemPatches(KESystemPatchList systemPatches) {
    if (systemPatches == systemPatches_) {
        return;
    }
    systemPatches_ = std::move(systemPatches);
    setNeedsComponentUpdate();
}

void KESystemContentHostView::setPatchLibrary(std::shared_ptr<KEPatchLibrary> patchLibrary) {
    if (patchLibrary == patchLibrary_) {
        return;
    }
    patchLibrary_ = std::move(patchLibrary);
    setNeedsComponentUpdate();
}

void KESystemContentHostView::setSelectedPatchIndex(std::uint64_t index) {
    if (index == selectedPatchIndex_) {
        return;
    }
    selectedPatchIndex_ = index;
    setNeedsComponentUpdate();
}

void KESystemContentHostView::setPreviewBackgroundWhiteBalance(double whiteBalance) {
    // A slider gives 0 to 1; anything else is kept to that range, NaN as white.
    const double clamped = std::isnan(whiteBalance) ? 1.0 : std::clamp(whiteBalance, 0.0, 1.0);
    if (clamped == previewBackgroundWhiteBalance_) {
        return;
    }
    previewBackgroundWhiteBalance_ = clamped;
    setNeedsComponentUpdate();
}

// ======== Sorting

std::string KESystemContentHostView::platformOfPatch(const KEPatchAndValuesModel& patch) {
    return patch.patch() ? KEPatchLibraryInfo::infoForPatch(*patch.patch(), nullptr, nullptr)->platform() : "";
}

std::vector<KEPatchAndValuesModelRef>
KESystemContentHostView::sortedByPlatform(const std::vector<KEPatchAndValuesModelRef>& patches) {
    std::vector<std::pair<std::string, KEPatchAndValuesModelRef>> keyed;
    keyed.reserve(patches.size());
    for (const KEPatchAndValuesModelRef& patch : patches) {
        if (patch) {
            keyed.emplace_back(platformOfPatch(*patch), patch);
        }
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& left, const auto& right) {
        if (left.first.empty() != right.first.empty()) {
            return right.first.empty();
        }
        return lessIgnoringCase(left.first, right.first);
    });
    std::vector<KEPatchAndValuesModelRef> sorted;
    sorted.reserve(keyed.size());
    for (auto& [platform, patch] : keyed) {
        sorted.push_back(std::move(patch));
    }
    return sorted;
}

// ======== Selection and brightness

std::set<std::size_t>
KESystemContentHostView::tableViewSelectionIndexesForProposedSelection(QWMTableView&,
                                                                       const std::set<std::size_t>& proposed) {
    const std::size_t count = systemPatches_ ? sortedByPlatform(*systemPatches_).size() : 0;
    if (!proposed.empty() && *proposed.begin() < count) {
        setSelectedPatchIndex(*proposed.begin());
    }
    return proposed;
}

void KESystemContentHostView::previewBackgroundWhiteBalanceChanged(const QWComponent& sender) {
    if (const auto* slider = dynamic_cast<const QSlider*>(sender.viewContext().view)) {
        setPreviewBackgroundWhiteBalance(static_cast<double>(slider->value()) / kSliderSteps);
    }
}

// ======== Building

QWComponentRef KESystemContentHostView::buildComponentFromInputs() {
    if (!systemPatches_) {
        return loadingComponent();
    }
    updateHeaderIcon();
    const std::vector<KEPatchAndValuesModelRef> sorted = sortedByPlatform(*systemPatches_);
    return QWStackLayoutComponent::newWithView(
        {}, sized(QWRelativeDimension::percent(1.0), QWRelativeDimension::percent(1.0)),
        {.direction = QWStackLayoutDirection::Vertical,
         .justifyContent = QWStackLayoutJustifyContent::Start,
         .alignItems = QWStackLayoutAlignItems::Stretch},
        {{.component = headerComponent(), .spacingBefore = 10, .spacingAfter = 10},
         child(hairline(true)),
         {.component = systemPreviewComponents(sorted), .flexGrow = true, .flexShrink = true},
         child(hairline(true)),
         child(brightnessBarComponent())});
}

QWComponentRef KESystemContentHostView::loadingComponent() const {
    return QWCenterLayoutComponent::newWithCenteringOptions(
        QWCenterLayoutComponentCenteringXY, QWCenterLayoutComponentSizingDefault,
        label(translated("Loading System Preview..."), QWFont::systemFont(kQWSystemFontSize),
              KESystemWindowStyle::disabledControlTextColor()),
        {});
}

void KESystemContentHostView::updateHeaderIcon() {
    const KESystemInfoModelRef info = model_ ? model_->info() : nullptr;
    const double scale = KESystemWindowStyle::mainScreenBackingScaleFactor();
    KEImageRef image = info ? info->largeImageForScale(scale) : nullptr;
    if (image == headerIconSource_) {
        return;
    }
    headerIconSource_ = image;
    headerIcon_ = QImage();
    decodingHeaderIcon_ = false;
    if (!image) {
        return;
    }
    if (image->bitmap()) {
        headerIcon_ = KEQImageOfImage(*image);
        return;
    }
    const KEDataRef data = image->encodedData();
    if (!data || image->width() <= 0) {
        return;
    }
    // A system's icon may be far larger than the header shows it: it is decoded to the pixels shown, row by
    // row, where the window does not wait for it.
    const auto side = static_cast<std::uint32_t>(std::ceil(kHeaderIconPoints * std::max(scale, 1.0)));
    decodingHeaderIcon_ = true;
    kelvo::dispatch::globalQueue().async(
        [guard = QPointer<KESystemContentHostView>(this), image, data, side] {
            QImage decoded;
            if (const std::optional<KDocumentImage::Pixels> pixels =
                    KDocumentImage::decodePNGDataToFit(*data, side, side)) {
                decoded = QImage(static_cast<int>(pixels->width), static_cast<int>(pixels->height),
                                 QImage::Format_RGBA8888_Premultiplied);
                const std::size_t rowBytes = std::size_t{pixels->width} * 4;
                for (int y = 0; y < decoded.height(); ++y) {
                    std::memcpy(decoded.scanLine(y),
                                pixels->rgba.data() + rowBytes * static_cast<std::size_t>(y), rowBytes);
                }
                decoded.setDevicePixelRatio(pixels->width / image->width());
            }
            kelvo::dispatch::mainQueue().async([guard, image, decoded = std::move(decoded)] {
                if (guard && guard->headerIconSource_ == image) {
                    guard->decodingHeaderIcon_ = false;
                    guard->headerIcon_ = decoded;
                    guard->setNeedsComponentUpdate();
                }
            });
        });
}

QWComponentRef KESystemContentHostView::headerComponent() const {
    const KESystemInfoModelRef info = model_ ? model_->info() : nullptr;
    QWViewAttributeValueMap iconAttributes;
    if (!headerIcon_.isNull()) {
        iconAttributes.set(QWViewAttribute("setImage:"), QWImageWithQImage(headerIcon_));
    }
    const QWComponentRef icon = QWComponent::newWithView(
        {iconView(), std::move(iconAttributes)}, sized(QWRelativeDimension::points(kHeaderIconPoints),
                                                       QWRelativeDimension::points(kHeaderIconPoints)));
    const QWFont small = QWFont::systemFont(KESystemWindowStyle::kSmallSystemFontSize);
    const std::optional<std::string> none;
    const QWComponentRef text = QWStackLayoutComponent::newWithView(
        {}, {},
        {.direction = QWStackLayoutDirection::Vertical,
         .justifyContent = QWStackLayoutJustifyContent::Center,
         .alignItems = QWStackLayoutAlignItems::Stretch},
        {child(label(info ? info->name().value_or("") : "", QWFont::systemFont(kQWSystemFontSize, kQWFontWeightBold))),
         child(label(info ? info->detailedDescription().value_or("") : "", small)),
         child(label(formatted("Version %1", info ? info->version() : none), small)),
         child(label(formatted("Created by %1", info ? info->author() : none), small))});
    return QWStackLayoutComponent::newWithView(
        {}, {},
        {.direction = QWStackLayoutDirection::Horizontal,
         .justifyContent = QWStackLayoutJustifyContent::Start,
         .alignItems = QWStackLayoutAlignItems::Stretch},
        {child(icon), {.component = text, .flexShrink = true}});
}

QWComponentRef KESystemContentHostView::systemPreviewComponents(const std::vector<KEPatchAndValuesModelRef>& sorted) {
    const double white = previewBackgroundWhiteBalance_;
    const QWColor backgroundColor{white, white, white, 1.0};
    // The patch node's port views look for a manager; this one has no live values.
    portValuesManager_ = std::make_shared<KEPortValuesManager>();
    QWComponentContext<KEPortValuesManager> manager(portValuesManager_);

    std::vector<QWOpaqueValue> models(sorted.begin(), sorted.end());
    std::set<std::size_t> selection;
    if (selectedPatchIndex_ < sorted.size()) {
        selection.insert(static_cast<std::size_t>(selectedPatchIndex_));
    }
    QWViewAttributeValueMap tableAttributes{
        QWComponentDelegateAttribute(
            "setDelegate:", {&QWSelector::of<&QWMTableViewSelectionProposal::tableViewSelectionIndexesForProposedSelection>()}),
        {QWViewAttribute("setRowHeight:"), 50.0},
        {QWViewAttribute("setBackgroundColor:"), QWColor{0, 0, 0, 0}},
    };
    static const auto cellProvider = std::make_shared<const CellProvider>();
    const QWComponentRef table = QWMTableComponent::newWithScrollView(
        {{}, {scrollAreaAttribute()}}, {{}, std::move(tableAttributes)}, std::move(models), std::move(selection),
        cellProvider, sized(QWRelativeDimension::percent(0.3), {}));

    const QWComponentSize previewSize = sized(QWRelativeDimension::percent(0.7), QWRelativeDimension::percent(1.0));
    QWComponentRef preview;
    if (selectedPatchIndex_ < sorted.size()) {
        const KEPatchAndValuesModelRef& patch = sorted[static_cast<std::size_t>(selectedPatchIndex_)];
        if (patch->patch()->type() == KEPatchType::Layer) {
            preview = KESystemPatchPreviewComponent::newWithSelectedPatch(patch, backgroundColor, previewSize);
        } else {
            QWComponentViewConfiguration backdrop = KESystemWindowStyle::filledView(backgroundColor);
            backdrop.attributes.set(QWViewAttribute("setUserInteractionEnabled:"), false);
            preview = QWCompositeComponent::newWithView(
                std::move(backdrop),
                QWCenterLayoutComponent::newWithCenteringOptions(
                    QWCenterLayoutComponentCenteringXY, QWCenterLayoutComponentSizingDefault,
                    KEPatchComponent::newWithPatch(patch->patch(), nullptr, nullptr, false, false, false, false),
                    previewSize));
        }
    } else {
        // No patch to show (an empty system): the backdrop alone.
        preview = QWComponent::newWithView(KESystemWindowStyle::filledView(backgroundColor), previewSize);
    }
    return QWStackLayoutComponent::newWithView(
        {}, sized(QWRelativeDimension::percent(1.0), {}),
        {.direction = QWStackLayoutDirection::Horizontal,
         .justifyContent = QWStackLayoutJustifyContent::Start,
         .alignItems = QWStackLayoutAlignItems::Stretch},
        {child(table), child(hairline(false)), child(preview)});
}

QWComponentRef KESystemContentHostView::brightnessBarComponent() const {
    const QWComponentRef slider = QWComponent::newWithView(
        {sliderView(),
         {sliderValueAttribute(previewBackgroundWhiteBalance_),
          QWComponentActionAttribute(
              QWComponentAction::of<&KESystemContentHostViewActions::previewBackgroundWhiteBalanceChanged>())}},
        sized(QWRelativeDimension::points(100), QWRelativeDimension::points(30)));
    return QWStackLayoutComponent::newWithView(
        {}, sized(QWRelativeDimension::percent(1.0), QWRelativeDimension::points(30)),
        {.direction = QWStackLayoutDirection::Horizontal,
         .justifyContent = QWStackLayoutJustifyContent::End,
         .alignItems = QWStackLayoutAlignItems::Center},
        {{.component = label(translated("Preview background brightness"),
                             QWFont::systemFont(KESystemWindowStyle::kSmallSystemFontSize)),
          .spacingAfter = 4},
         {.component = slider, .spacingAfter = 10}});
}

QWComponentRef KESystemContentHostView::componentWithModel(const KEPatchAndValuesModelRef& patch, bool selected) {
    if (!patch || !patch->patch()) {
        return nullptr;
    }
    const QWColor white{1, 1, 1, 1};
    const QWComponentRef name = QWMTextLabelComponent::newWithTextAttributes(
        {.text = patch->patch()->name(),
         .alignment = QWTextAlignment::Left,
         .color = selected ? white : KESystemWindowStyle::controlTextColor(),
         .lineBreakMode = QWLineBreakMode::TruncatingTail},
        {}, {});
    const QWComponentRef platform = QWMTextLabelComponent::newWithTextAttributes(
        {.text = upperCased(platformOfPatch(*patch)),
         .font = QWFont::systemFont(KESystemWindowStyle::kMiniControlFontSize),
         .alignment = QWTextAlignment::Right,
         .color = selected ? white : KESystemWindowStyle::disabledControlTextColor(),
         .lineBreakMode = QWLineBreakMode::Clipping},
        {}, {});
    // Inset on the right as on the left, so the platform's label ends clear of the list's edge.
    return QWInsetComponent::newWithInsets(
        {5, 10, 5, 10},
        QWStackLayoutComponent::newWithView(
            {}, sized(QWRelativeDimension::percent(1.0), {}),
            {.direction = QWStackLayoutDirection::Horizontal,
             .justifyContent = QWStackLayoutJustifyContent::Start,
             .alignItems = QWStackLayoutAlignItems::Center},
            {{.component = name, .flexGrow = true, .flexShrink = true}, child(platform)}));
}
