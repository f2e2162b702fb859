#include "Editor/KEEditorViewController.h"

#include "Document/KEDocument.h"
#include "SharedViews/KEColors.h"

#include "Preferences/preferences.h"

#include <QPainter>
#include <QResizeEvent>

#include <nlohmann/json.hpp>

using kelvo::preferences::KEPreferences;

namespace {

constexpr int kViewerWidth = 188;
constexpr int kViewerHeight = 334;
constexpr int kViewerMargin = 16;

QString deviceDetail(const KEDeviceDescriptionRef& device) {
    if (!device) {
        return {};
    }
    const nlohmann::json description = device->serialized();
    const auto size = description.find("screenSize");
    const auto scale = description.find("screenScale");
    if (size == description.end() || !size->is_array() || size->size() != 2 || !(*size)[0].is_number() ||
        !(*size)[1].is_number()) {
        return QString::fromStdString(device->key());
    }
    QString text = QStringLiteral("%1 × %2").arg((*size)[0].get<double>()).arg((*size)[1].get<double>());
    if (scale != description.end() && scale->is_number()) {
        text += QStringLiteral(" @%1x").arg(scale->get<double>());
    }
    return text;
}

} // namespace

// ======== Placeholder surfaces

KEPlaceholderSurface::KEPlaceholderSurface(KEEditorSurfaceContext context, QString title, QWidget* parent)
    : KEEditorSurfaceViewController(std::move(context), parent), title_(std::move(title)) {
    setAutoFillBackground(false);
}

void KEPlaceholderSurface::setDetail(QString detail) {
    if (detail != detail_) {
        detail_ = std::move(detail);
        update();
    }
}

void KEPlaceholderSurface::rootWillChange(const KEPatchModelRef& root) {
    if (title_ == QLatin1String("Patch Graph") && root) {
        setDetail(QStringLiteral("%1: %2 patches")
                      .arg(QString::fromStdString(root->name()))
                      .arg(root->subpatches().size()));
    }
}

void KEPlaceholderSurface::deviceWillChange(const KEDeviceDescriptionRef& device) {
    if (title_ == QLatin1String("Viewer")) {
        setDetail(deviceDetail(device));
    }
}

void KEPlaceholderSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), KEColors::oveSolidBackground().qColor());
    painter.setPen(KEColors::oveForegroundDimmed().qColor());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    QFont font = painter.font();
    font.setPointSizeF(13);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(KEColors::oveForeground().qColor());
    const QRect titleRect = rect().adjusted(8, 0, -8, -rect().height() / 2);
    painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignBottom, title_);
    font.setBold(false);
    font.setPointSizeF(11);
    painter.setFont(font);
    painter.setPen(KEColors::oveForegroundDimmed().qColor());
    painter.drawText(rect().adjusted(8, rect().height() / 2 + 4, -8, 0),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, detail_);
}

// ======== Editor

KEEditorViewController::KEEditorViewController(std::shared_ptr<KEDocument> document, QWidget* parent)
    : QWidget(parent), document_(std::move(document)) {
    KEEditorSurfaceContext context;
    context.editor = this;
    context.document = document_;
    context.resourceManager = document_->modelController()->resourceManager();
    context.patchBackStack = &backStack_;

    graph_ = new KEPlaceholderSurface(context, QStringLiteral("Patch Graph"));
    layers_ = new KEPlaceholderSurface(context, QStringLiteral("Layers"));
    graph_->setDetail(QStringLiteral("Loading…"));

    auto graphItem = std::make_shared<KESplitViewItem>(graph_, kPatchEditorItem);
    graphItem->minimumSize = 300;
    auto layerItem = std::make_shared<KESplitViewItem>(layers_, kLayersItem);
    layerItem->minimumSize = 300;
    layerItem->maximumSize = 500;
    layerItem->preferredInitialSize = 380;
    layerItem->isFixedPanel = true;
    layerItem->canCollapse = true;
    splitViewController_ = new KESplitViewController({graphItem, layerItem}, 0, this);

    // The viewer floats over the graph's top right corner, docked to the divider.
    viewer_ = new KEPlaceholderSurface(context, QStringLiteral("Viewer"), this);
    viewer_->setFixedSize(kViewerWidth, kViewerHeight);
    viewer_->raise();
    splitViewController_->addDivideObserver(this, 0);

    const KEDeviceDescriptionRef device = document_->modelController()->device();
    for (KEEditorSurfaceViewController* surface : surfaces()) {
        surface->setDevice(device);
    }
}

KEEditorViewController::~KEEditorViewController() {
    invalidate();
}

void KEEditorViewController::setAwaitingDocumentLoading(bool awaiting) {
    awaitingDocumentLoading_ = awaiting;
    if (!awaiting) {
        becomeReady();
    }
}

void KEEditorViewController::becomeReady() {
    const std::shared_ptr<KEModelController>& controller = document_->modelController();
    if (!controller) {
        return;
    }
    const KEPatchModelRef root = controller->root();
    backStack_.resetWithRoot(root ? root->identifier() : 0);
    for (KEEditorSurfaceViewController* surface : surfaces()) {
        surface->setDevice(controller->device());
        surface->setRoot(root);
        surface->setCurrentPatch(root);
        surface->setCurrentLayerPatch(root);
    }
    if (!observing_) {
        observing_ = true;
        controller->addGraphObserver(this);
        controller->startObservingExecution();
    }
    if (!ready_) {
        ready_ = true;
        for (KEEditorSurfaceViewController* surface : surfaces()) {
            surface->documentIsReadyForInteraction();
        }
    }
}

void KEEditorViewController::invalidate() {
    if (observing_) {
        observing_ = false;
        if (const auto& controller = document_->modelController()) {
            controller->removeGraphObserver(this);
        }
    }
    if (splitViewController_) {
        splitViewController_->removeDivideObserver(this);
        splitViewController_->invalidate();
    }
    if (ready_) {
        ready_ = false;
        for (KEEditorSurfaceViewController* surface : surfaces()) {
            surface->documentWillClose();
        }
    }
}

void KEEditorViewController::graphUpdated(const KEPatchModelRef& root) {
    KEPatchModelRef current;
    if (root && backStack_.canPop()) {
        current = root->findPatchRecursivelyWithIdentifier(backStack_.identifiers().back());
    }
    if (!current) {
        current = root;
        if (root && (backStack_.identifiers().size() != 1 ||
                     backStack_.identifiers().front() != root->identifier())) {
            backStack_.resetWithRoot(root->identifier());
        }
    }
    for (KEEditorSurfaceViewController* surface : surfaces()) {
        surface->setRoot(root);
        surface->setCurrentPatch(current);
        surface->setCurrentLayerPatch(current);
    }
}

void KEEditorViewController::graphObserverExecutionUpdated(KEModelController& controller) {
    KEGraphProps::Fields fields;
    if (props_) {
        fields.focus = props_->focus();
        fields.connectedPorts = props_->connectedPorts();
        fields.layerRowModels = props_->layerRowModels();
        fields.wirelessBroadcastState = props_->wirelessBroadcastState();
        fields.bindingsState = props_->bindingsState();
        fields.dragTarget = props_->dragTarget();
        fields.hoveredLayer = props_->hoveredLayer();
    }
    fields.portValues = controller.portValues();
    fields.loopCounts = controller.loopCounts();
    fields.selectedLoopIndex = controller.loopIndex();
    fields.backwardsEdges = controller.backwardsEdges();
    fields.executionOrder = controller.executionOrder();
    fields.debugShowExecutionOrder = KEPreferences::showExecutionOrder();
    fields.debugShowHiddenPatchesAndPorts = KEPreferences::showHiddenPatchesAndPorts();
    fields.debugHighlightBackwardsConnections = KEPreferences::highlightBackwardsConnections();
    KEGraphPropsRef next = KEGraphProps::make(std::move(fields));
    // Equal props are handed on as the very object the surfaces hold, so they can skip by identity.
    if (!KEGraphProps::isEqual(props_, next)) {
        props_ = std::move(next);
    }
    for (KEEditorSurfaceViewController* surface : surfaces()) {
        surface->setProps(props_);
        surface->setObservedLoopValues(controller.fullLoopValues());
    }
}

void KEEditorViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    splitViewController_->setGeometry(rect());
    placeViewer();
}

void KEEditorViewController::placeViewer() {
    const int divider = static_cast<int>(splitViewController_->positionOfDividerAtIndex(0));
    const int right = divider > 0 ? divider : width();
    viewer_->move(std::max(0, right - kViewerWidth - kViewerMargin), kViewerMargin);
    viewer_->raise();
}
