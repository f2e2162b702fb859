#include "Graph/KEPatchEditorViewController.h"

#include "Graph/KEGraphFindBar.h"
#include "Graph/KEGraphLoopValuesPopover.h"
#include "Graph/KEGraphMenus.h"
#include "Graph/KEPatchComponent.h"
#include "GraphCore/KEPortValuesManager.h"

#include "PatchPicker/KEGraphDrops.h"
#include "PatchPicker/KEPatchPickerInsertion.h"
#include "Resources/KEResourceManager.h"
#include "SharedViews/KEColors.h"
#include "SharedViews/KEFonts.h"
#include "SharedViews/KESpinnerView.h"

#include "Quiltwork/build_component.h"
#include "Quiltwork/component_context.h"
#include "Quiltwork/qt_values.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace kelvo::quiltwork;

// ======== Status message

KEEditorStatusMessageView::Geometry KEEditorStatusMessageView::geometryForTextSize(QSizeF text) {
    const double w = text.width();
    const double h = text.height();
    const double side = std::max(0.0, h - 1);
    Geometry geometry;
    geometry.spinner = QRectF(10, 5, side, side);
    geometry.label = QRectF(10 + side, 4, w + 10, h);
    geometry.view = QSizeF(side + 10 + (w + 10) + 6, h + 8);
    return geometry;
}

KEEditorStatusMessageView::KEEditorStatusMessageView(const QString& message, QWidget* parent)
    : QWidget(parent), spinner_(new KESpinnerView(this)), label_(new QLabel(message, this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QFont font = QWQtFont(KEFonts::oveEditorStatusMessageFont());
    label_->setFont(font);
    label_->setTextInteractionFlags(Qt::NoTextInteraction);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label_->setContentsMargins(0, 0, 0, 0);
    label_->setMargin(0);
    QPalette textPalette = label_->palette();
    textPalette.setColor(QPalette::WindowText, KEColors::oveEditorStatusMessageTextColor().qColor());
    label_->setPalette(textPalette);
    // The spinner is drawn white.
    QPalette white = spinner_->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    white.setColor(QPalette::Text, Qt::white);
    spinner_->setPalette(white);

    // In whole points, so that the text is never clipped and the parts meet exactly.
    const QRectF measured =
        QFontMetricsF(font).boundingRect(QRectF(0, 0, 10000, 10000), Qt::AlignLeft | Qt::AlignTop, message);
    const Geometry geometry =
        geometryForTextSize(QSizeF(std::ceil(measured.width()), std::ceil(measured.height())));
    spinner_->setGeometry(geometry.spinner.toAlignedRect());
    label_->setGeometry(geometry.label.toAlignedRect());
    setFixedSize(static_cast<int>(std::lround(geometry.view.width())),
                 static_cast<int>(std::lround(geometry.view.height())));
    spinner_->startAnimation();
}

QString KEEditorStatusMessageView::text() const {
    return label_->text();
}

void KEEditorStatusMessageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    box.addRoundedRect(bounds, 3, 3);
    painter.fillPath(box, KEColors::oveEditorStatusMessageBackgroundColor().qColor());
    painter.setPen(QPen(KEColors::oveEditorStatusMessageBorderColor().qColor(), 1));
    painter.drawPath(box);
}

// ======== Size of a node

KESize KESizeForPatchModel(const KEPatchModel& patch, const KEPatchPrototypeNameLookupRef& lookup) {
    // A node without props shows no value hosts; the manager is there for whatever looks for one.
    const auto manager = std::make_shared<KEPortValuesManager>();
    const KEPatchModelRef shared = patch.shared_from_this();
    const QWBuildComponentResult built = QWBuildComponent(nullptr, {}, [&]() -> QWComponentRef {
        QWComponentContext<KEPortValuesManager> context(manager);
        return KEPatchComponent::newWithPatch(shared, nullptr, lookup, false, false, false, false);
    });
    if (!built.component) {
        return {};
    }
    const QWSize size =
        built.component->layoutThatFits(QWSizeRange::unconstrained(), kQWComponentParentSizeUndefined).size();
    return {size.width, size.height};
}

// ======== Surface

KEPatchEditorViewController::KEPatchEditorViewController(KEEditorSurfaceContext context, QWidget* parent)
    : KEEditorSurfaceViewController(std::move(context), parent), view_(new KEPatchEditorView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    findBar_ = new KEGraphFindBar(*this, this);
    layout->addWidget(findBar_);
    layout->addWidget(view_);
    setMinimumWidth(300);
    view_->hostView()->setResourceManager(std::dynamic_pointer_cast<KEResourceManager>(resourceManager()));
    view_->hostView()->setValueFormatter(valueFormatter());
    coordinator_.setPatchSizer(
        [this](const KEPatchModel& patch) { return KESizeForPatchModel(patch, prototypeNameLookup()); });
    view_->hostView()->didLayout = [this, inner = view_->hostView()->didLayout] {
        if (inner) {
            inner();
        }
        graphDidLayout();
    };
    view_->visibleAreaDidChange = [this] { visiblePortsMayHaveChanged(); };
    // Presses that no node view takes (everything but the value fields) reach the canvas.
    view_->canvas()->installEventFilter(this);
    view_->installEventFilter(this);
    menus_ = std::make_unique<KEGraphContextMenus>(*this);
    // Files and library patch documents dropped on the graph go where they were dropped.
    new KEGraphDrops(view_->canvas(), editor(), [this](QPointF point) {
        const QPointF host = view_->hostView()->mapFrom(view_->canvas(), point);
        return roundPatchPosition(coordinator_.convertToContentPoint(KEPoint{host.x(), host.y()}));
    });
    connect(&autoscrollTimer_, &QTimer::timeout, this, &KEPatchEditorViewController::autoscroll);
    springTimer_.setSingleShot(true);
    connect(&springTimer_, &QTimer::timeout, this, &KEPatchEditorViewController::springLoadTarget);
    if (shortcutRouter()) {
        shortcutRouter()->addHandlerForHotkeys(this);
        hotkeysRegistered_ = true;
    }
}

KEPatchEditorViewController::~KEPatchEditorViewController() {
    documentWillClose();
    view_->canvas()->removeEventFilter(this);
    view_->removeEventFilter(this);
    view_->hostView()->didLayout = nullptr;
    view_->visibleAreaDidChange = nullptr;
}

void KEPatchEditorViewController::documentWillClose() {
    // The router goes with the editor, before the editor's child widgets.
    if (hotkeysRegistered_) {
        shortcutRouter()->removeHandlerForHotkeys(this);
        hotkeysRegistered_ = false;
    }
    cancelGesture();
    endScrub();
    menus_->closeAll();
    setMIDIController(nullptr);
}

KEEditorSurfaceFactory::GraphSurface KEPatchEditorViewController::createSurface(const KEEditorSurfaceContext& context) {
    auto* surface = new KEPatchEditorViewController(context);
    return {surface, surface};
}

void KEPatchEditorViewController::showPatch(const KEPatchModelRef& patch, const KEGraphPropsRef& props) {
    const bool showHidden = props && props->debugShowHiddenPatchesAndPorts();
    const KEPatchModelRef& previous = view_->hostView()->patch();
    if (patch && patch == filteredFrom_ && showHidden == filteredShowingHidden_ && previous == filtered_) {
        view_->showPatch(filtered_, props);
        return;
    }
    // Filtering makes a new object each time, so keep the last result while it is equal.
    KEPatchModelRef shown = patch ? patch->modelByFilteringOutLayerPatchesShowingHidden(showHidden) : nullptr;
    if (shown && previous && shown != previous && shown->isEqualToPatch(*previous)) {
        shown = previous;
    }
    filteredFrom_ = patch;
    filtered_ = shown;
    filteredShowingHidden_ = showHidden;
    view_->showPatch(std::move(shown), props);
}

void KEPatchEditorViewController::currentPatchWillChange(const KEPatchModelRef& patch) {
    showPatch(patch, props());
    findBar_->currentPatchWillChange(patch);
    menus_->currentPatchWillChange(patch);
}

void KEPatchEditorViewController::observedLoopValuesWillChange(const KEFullLoopValuesRef& values) {
    menus_->loopValuesPopover().observedLoopValuesWillChange(values);
}

void KEPatchEditorViewController::propsWillChange(const KEGraphPropsRef& props) {
    showPatch(currentPatch(), props);
}

void KEPatchEditorViewController::focusWillChange(const KEEditorFocusRef& focus) {
    scrollToFocusPending_ = focus != nullptr;
}

void KEPatchEditorViewController::prototypeNameLookupWillChange(const KEPatchPrototypeNameLookupRef& lookup) {
    view_->setPrototypeNameLookup(lookup);
}

void KEPatchEditorViewController::systemLookupWillChange(const KESystemLookupRef& lookup) {
    view_->hostView()->setSystemLookup(lookup);
}

void KEPatchEditorViewController::showPatchPicker(QPointF point, const KEPortModelRef& port) {
    if (!patchPicker_) {
        patchPicker_ = std::make_unique<KEPatchPickerInsertion>(editor());
    }
    // The popover points at a small target placed where the new patch goes.
    if (!insertionTarget_) {
        insertionTarget_ = new QWidget(view_->hostView());
        insertionTarget_->setObjectName(QStringLiteral("insertion-target"));
        insertionTarget_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    insertionTarget_->setGeometry(QRect(point.toPoint(), QSize(1, 1)));
    insertionTarget_->show();
    const KEPoint cell = roundPatchPosition(coordinator_.convertToContentPoint(KEPoint{point.x(), point.y()}));
    patchPicker_->show(insertionTarget_, cell, patchLibrary(), {}, port);
}

void KEPatchEditorViewController::forceComponentUpdateIfNeeded() {
    view_->hostView()->forceComponentUpdateIfNeeded();
}

void KEPatchEditorViewController::graphDidLayout() {
    coordinator_.setGeometry(view_->hostView()->geometry());
    coordinator_.setCurrentLayout(view_->hostView()->snapshot());
    // Nodes placed, moved or mounted may bring other ports into view.
    visiblePortsMayHaveChanged();
    if (!scrollToFocusPending_) {
        return;
    }
    scrollToFocusPending_ = false;
    const KEEditorFocusRef& focused = focus();
    const KEPatchModelRef& patch = currentPatch();
    if (!focused || !patch || focused->selectedPatches().empty()) {
        return;
    }
    const KEPatchModelRef target = patch->findPatchWithIdentifier(focused->selectedPatches().back());
    if (!target || !target->shouldScrollGraphToFocus()) {
        return;
    }
    if (const auto frame = view_->hostView()->snapshot()->frameOfPatch(target->identifier())) {
        view_->scrollRectToVisible(*frame);
    }
}

KEIdentifierSet KEPatchEditorViewController::visiblePorts() const {
    lastVisiblePorts_ = view_->hostView()->visiblePortsInRect(view_->visibleRect());
    return lastVisiblePorts_;
}

void KEPatchEditorViewController::visiblePortsMayHaveChanged() {
    if (editor() == nullptr || !view_->hostView()->snapshot()) {
        return;
    }
    if (view_->hostView()->visiblePortsInRect(view_->visibleRect()) != lastVisiblePorts_) {
        editor()->invalidateVisiblePorts();
    }
}

void KEPatchEditorViewController::showStatusMessage(const std::string& message) {
    delete status_;
    status_ = new KEEditorStatusMessageView(QString::fromStdString(message), this);
    status_->show();
    placeStatusMessage();
}

void KEPatchEditorViewController::hideStatusMessage() {
    delete status_;
    status_ = nullptr;
}

std::string KEPatchEditorViewController::statusMessage() const {
    return status_ ? status_->text().toStdString() : std::string();
}

void KEPatchEditorViewController::placeStatusMessage() {
    if (!status_) {
        return;
    }
    status_->adjustSize();
    const QSize size = status_->sizeHint();
    status_->setGeometry((width() - size.width()) / 2, height() - size.height() - 16, size.width(), size.height());
    status_->raise();
}

void KEPatchEditorViewController::resizeEvent(QResizeEvent* event) {
    KEEditorSurfaceViewController::resizeEvent(event);
    placeStatusMessage();
}

KEPoint KEPatchEditorViewController::centerInsertionPoint() const {
    return coordinator_.geometry().centerInsertionPoint(view_->visibleRect());
}

KEPoint KEPatchEditorViewController::insertionPointForOutputPort(std::uint64_t port) const {
    const KEGraphPortDot* dot = view_->hostView()->snapshot()->dotForPort(port, false);
    return dot ? coordinator_.geometry().insertionPointForOutputPort(dot->centre) : centerInsertionPoint();
}

KEPoint KEPatchEditorViewController::insertionPointForInputPort(std::uint64_t port) const {
    const KEGraphPortDot* dot = view_->hostView()->snapshot()->dotForPort(port, true);
    return dot ? coordinator_.geometry().insertionPointForInputPort(dot->centre) : centerInsertionPoint();
}
